/*
 * Checks how one line of fixed-column input becomes reals, integers and texts under a layout, by
 * Fortran's rules for blanks, implied decimals and scale factors. Each call of real(), integer()
 * or text() on a FieldReader takes the next value item and its columns, so the calls must follow
 * the layout in order and kind. Content that cannot be read raises ReadError, whose columns, text,
 * reason and report are compared, while a call of the wrong kind raises std::logic_error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "fortio/read.hpp"

namespace {

using fortio::FieldReader;
using fortio::Layout;
using fortio::ReadError;

struct RealCase {
    const char* layout;
    const char* line;
    std::vector<double> values;
};

// A mantissa without a decimal point takes the layout's decimals, and the exponent is applied on
// top: under D13.5, 1E2 is 1 x 10^-5 x 10^2 = 0.001, and 15-1, an exponent with a sign but no
// letter, is 15 x 10^-5 x 10^-1 = 1.5e-5. Blanks inside a field are dropped, so 1 2 . 5 e 1 reads
// as 12.5e1. A value too small for a double, such as 1e-400, reads as zero without an error.
TEST(ReadReal, FieldRules) {
    const RealCase cases[] = {
        {"(D13.5)", "5", {0.00005}},
        {"(D13.5)", "5.", {5.0}},
        {"(D13.5)", "1E2", {0.001}},
        {"(D13.5)", "10", {0.0001}},
        {"(D13.5)", "10.", {10.0}},
        {"(D13.5)", "1.0D1", {10.0}},
        {"(D13.5)", "        1.0d1", {10.0}},
        {"(D13.5)", "1.5-3", {1.5e-3}},
        {"(D13.5)", "1.5+3", {1.5e3}},
        {"(D13.5)", "-1.5e-3", {-1.5e-3}},
        {"(D13.5)", "+2.5E+02", {250.0}},
        {"(D13.5)", " 1 2 . 5 e 1", {125.0}},
        {"(D13.5)", "", {0.0}},
        {"(D13.5)", "             ", {0.0}},
        {"(D13.5)", ".5", {0.5}},
        {"(D13.5)", "-.5", {-0.5}},
        {"(D13.5)", "5.E1", {50.0}},
        {"(D13.5)", "15-1", {1.5e-5}},
        {"(F13.2)", "15", {0.15}},
        {"(F13.0)", "100", {100.0}},
        {"(F13.0)", "1e2", {100.0}},
        {"(2D13.5)", "         0.25          -4.", {0.25, -4.0}},
        {"(2D13.5)", "          1.0", {1.0, 0.0}},               // columns past the end are blank
        {"(5X,F13.0)", "    3          2.5   anything", {2.5}},
        {"(5X,2F5.0)", "xxxxx  1.5  2.5", {1.5, 2.5}},
        {"(2F15.0)", "        1.0e-3           7.25", {1e-3, 7.25}},
        {"(D13.5)", "0.1", {0.1}},
        {"(D30.5)", "2.2250738585072014D-308", {2.2250738585072014e-308}},
        {"(D30.5)", "1.7976931348623157e308", {1.7976931348623157e308}},
        {"(D30.5)", "4.9406564584124654e-324", {4.9406564584124654e-324}},
        {"(D30.5)", "1e-400", {0.0}},
        {"(D40.5)", "123456789012345678901234567890.", {123456789012345678901234567890.0}},
        {"(D40.5)", "0.30000000000000004440892098500626", {0.30000000000000004}},
        {"(1P,F10.0)", "25", {2.5}},                         // kP on input divides by 10^k ...
        {"(1P,F10.0)", "25e0", {25.0}},                      // ... unless an exponent is given
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " [" + c.line + "]");
        Layout L(c.layout);
        FieldReader r(c.line, L, "param.inp", 7);
        // The comparison is exact, so a result one unit off in the last place fails.
        for (double v : c.values) EXPECT_EQ(r.real(), v);
    }
}

TEST(ReadReal, ConversionIsCorrectlyRounded) {
    // Every decimal text gives the double nearest to it, as strtod does.
    static const Layout L("(D40.5)");
    // Every text has a decimal point, which keeps the five implied decimals of D40.5 out of the
    // result. 9007199254740993 is 2^53 + 1, halfway between two doubles, and the last text lies
    // close to half the smallest subnormal, where rounding decides between zero and 4.94e-324.
    const char* texts[] = {"0.1", "0.7", "1.3", "2.675", "1.0000000000000002", "9007199254740993.",
                           "3.141592653589793238462643", "6.02214076E23", "1.602176634D-19",
                           "0.000123456789012345678", "8.98846567431158e307", "2.47032822920623272e-324"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        std::string s = t;
        // strtod does not take D as an exponent letter and would stop there, so its copy uses E
        // while the reader gets the text unchanged.
        for (char& ch : s)
            if (ch == 'D') ch = 'E';
        EXPECT_EQ(FieldReader(t, L).real(), std::strtod(s.c_str(), nullptr));
    }
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is checked by itself.
    EXPECT_TRUE(std::signbit(FieldReader("-0.0", L).real()));
}

// Blanks are dropped here too, so 1 2 within one field is 12, and a field that is blank or past
// the end of the line is 0. Both ends of the 32-bit range are accepted.
TEST(ReadInteger, FieldRules) {
    struct Case {
        const char* layout;
        const char* line;
        std::vector<int> values;
    } cases[] = {
        {"(I5)", "  1 2", {12}},
        {"(I5)", "   -7", {-7}},
        {"(I5)", "+42", {42}},
        {"(I5)", "", {0}},
        {"(I5)", "     ", {0}},
        {"(2I5)", "    1    2 trailing text is not read", {1, 2}},
        {"(3I5)", "    1", {1, 0, 0}},
        {"(8I5)", "    1    2    3    4    5    6    7    8", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"(I12)", "  2147483647", {2147483647}},
        {"(I12)", " -2147483648", {-2147483647 - 1}},
        {"(I5,3X,I2)", "   10xxx 3", {10, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " [" + c.line + "]");
        Layout L(c.layout);
        FieldReader r(c.line, L);
        for (int v : c.values) EXPECT_EQ(r.integer(), v);
    }
}

// Text fields keep their blanks, unlike numeric ones, and come back at full width: the 54
// characters of the longer line are cut to 40, and the 11 of control.inp get 29 blanks.
TEST(ReadText, TakesTheColumnsAsTheyStand) {
    static const Layout L("(A40)");
    std::string name = "  my param file.inp   # and a note";
    std::string longer = name + std::string(20, 'x');
    EXPECT_EQ(FieldReader(longer, L).text(), longer.substr(0, 40));
    // A line that ends inside the field reads as if padded with blanks.
    FieldReader shorter("control.inp", L);
    EXPECT_EQ(shorter.text(), "control.inp" + std::string(29, ' '));
    EXPECT_EQ(FieldReader("", L).text(), std::string(40, ' '));
    static const Layout M("(I5,A8,1X,A3)");
    FieldReader r("   12  Fixed  abc", M);
    EXPECT_EQ(r.integer(), 12);
    EXPECT_EQ(r.text(), "  Fixed ");
    EXPECT_EQ(r.text(), "abc");
}

// When the value items run out, the reader goes back in the layout but not in the line, where a
// Fortran READ would move to the next record. The 71st value therefore uses D13.5 again, on
// columns 911-923.
TEST(ReadReversion, MoreValuesThanItemsContinueOnTheSameLine) {
    static const Layout L("(70D13.5)");
    std::string line;
    for (int k = 1; k <= 75; ++k) {
        // The trailing point keeps D13.5 from scaling the number by 10^-5.
        std::string f = std::to_string(k) + ".";
        line += std::string(13 - f.size(), ' ') + f;
    }
    FieldReader r(line, L);
    for (int k = 1; k <= 75; ++k) EXPECT_EQ(r.real(), k);
    EXPECT_EQ(r.real(), 0.0);  // past the end of the line

    // Reversion returns to the group, not to I5, so the third real comes from columns 17-20 after
    // column 16 is skipped. Going back to I5 would meet an integer item with a call for a real.
    static const Layout G("(I5,2(1X,F4.0))");
    FieldReader g("    3  1.0   2.  3.0   4.", G);
    EXPECT_EQ(g.integer(), 3);
    EXPECT_EQ(g.real(), 1.0);
    EXPECT_EQ(g.real(), 2.0);
    EXPECT_EQ(g.real(), 3.0);  // the group again, on the next columns
    EXPECT_EQ(g.real(), 4.0);
}

// The columns are those of the whole field as the layout sets them, even where the line ends
// sooner. The text is the field's content without the blanks around it; a tab stays in.
struct BadField {
    const char* layout;
    const char* line;
    const char* reads;  // the fields asked for, 'i' or 'r'; the last one is bad
    int first, last;
    const char* text;
    const char* reason;
};

TEST(ReadErrors, NameTheColumnsTextAndReason) {
    // In the last row 5X takes columns 1-5 and the first D13.5 takes 6-18, so the bad field is
    // 19-31. Overflow is an error, as with 1e400, although underflow is not.
    const BadField cases[] = {
        {"(I5,D13.5)", "    1       12.3.4", "ir", 6, 18, "12.3.4",
         "a real number may hold only one decimal point"},
        {"(D13.5)", "1.5x", "r", 1, 13, "1.5x", "'x' cannot stand in a real number"},
        {"(D13.5)", "abc", "r", 1, 13, "abc", "'a' cannot stand in a real number"},
        {"(D13.5)", "   1.5E", "r", 1, 13, "1.5E", "the exponent has no digits"},
        {"(D13.5)", "1.5D+", "r", 1, 13, "1.5D+", "the exponent has no digits"},
        {"(D13.5)", "1.5E2.0", "r", 1, 13, "1.5E2.0", "the exponent may not hold a decimal point"},
        {"(D13.5)", "1.5E2x", "r", 1, 13, "1.5E2x", "'x' cannot stand in the exponent"},
        {"(D13.5)", "1.5-3-4", "r", 1, 13, "1.5-3-4", "'-' cannot stand in the exponent"},
        {"(D13.5)", "-", "r", 1, 13, "-", "a sign without digits"},
        {"(D13.5)", ".", "r", 1, 13, ".", "the number has no digits"},
        {"(D13.5)", "+.E5", "r", 1, 13, "+.E5", "the number has no digits"},
        {"(D13.5)", "1,5", "r", 1, 13, "1,5", "',' cannot stand in a number"},
        {"(D13.5)", "1.5\t", "r", 1, 13, "1.5\t", "a tab character"},
        {"(D30.5)", "1e400", "r", 1, 30, "1e400", "too large for a real value"},
        {"(I5)", "  1.0", "i", 1, 5, "1.0", "an integer may not hold a decimal point"},
        {"(I5)", " 12a", "i", 1, 5, "12a", "'a' cannot stand in an integer"},
        {"(I5)", "1e3", "i", 1, 5, "1e3", "'e' cannot stand in an integer"},
        {"(I5)", "   -", "i", 1, 5, "-", "a sign without digits"},
        {"(I5)", "1\t2", "i", 1, 5, "1\t2", "a tab character"},
        {"(I12)", "  2147483648", "i", 1, 12, "2147483648",
         "the integer lies outside the range -2147483648 to 2147483647"},
        {"(I12)", " -2147483649", "i", 1, 12, "-2147483649", "outside the range"},
        {"(I12)", "999999999999", "i", 1, 12, "999999999999", "outside the range"},
        {"(2I5)", "    1  1-2", "ii", 6, 10, "1-2", "'-' cannot stand in an integer"},
        {"(5X,2D13.5)", "xxxxx          1.0  1..", "rr", 19, 31, "1..", "only one decimal point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " [" + c.line + "]");
        Layout L(c.layout);
        FieldReader r(c.line, L, "param.inp", 12);
        try {
            // The reads before the last one must succeed, since an error from them would carry
            // other columns. Their values are dropped.
            for (const char* k = c.reads; *k; ++k) *k == 'i' ? (void)r.integer() : (void)r.real();
            ADD_FAILURE() << "read without error";
        } catch (const ReadError& e) {
            EXPECT_EQ(e.file(), "param.inp");
            EXPECT_EQ(e.line(), 12);
            EXPECT_EQ(e.first_column(), c.first);
            EXPECT_EQ(e.last_column(), c.last);
            EXPECT_EQ(e.field_text(), c.text);
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
            EXPECT_FALSE(e.is_end_of_file());
        }
    }
}

// Both reports are compared whole, blank lines included, so a change of wording or spacing has to
// be made here as well.
TEST(ReadErrors, ReportForms) {
    ReadError e("param.inp", 12, 6, 18, "12.3.4", "a real number may hold only one decimal point");
    EXPECT_EQ(e.report(),
              "\n\n"
              "  Error: Unreadable value in input file.\n"
              "\n"
              "  File    : param.inp\n"
              "  Line    : 12\n"
              "  Columns : 6-18\n"
              "  Text    : \"12.3.4\"\n"
              "  Reason  : a real number may hold only one decimal point\n\n\n");
    // The argument is the number of the file's last line, and line() is the one that was expected
    // after it: 24 gives 25.
    ReadError eof = ReadError::end_of_file("param.inp", 24);
    EXPECT_TRUE(eof.is_end_of_file());
    EXPECT_EQ(eof.line(), 25);
    EXPECT_EQ(eof.report(),
              "\n\n"
              "  Error: Unexpected end of input file.\n"
              "\n"
              "  File    : param.inp\n"
              "  Line    : 25 (the file ends after line 24; another line was expected)\n\n\n");
}

TEST(ReadErrors, AskingForTheWrongKindIsAProgrammingError) {
    static const Layout L("(I5,D13.5,A4)");
    EXPECT_THROW(FieldReader("1", L).real(), std::logic_error);
    FieldReader r("1", L);
    // Reading the integer moves the reader on to D13.5, which text() must refuse.
    r.integer();
    EXPECT_THROW(r.text(), std::logic_error);
    // A layout of texts alone has no item for a value, and reversion would never reach one, so the
    // call must throw.
    EXPECT_THROW(FieldReader("x", Layout("('x')")).text(), std::logic_error);
}

}  // namespace

// Whether a real took its decimals from the layout: only a mantissa without a
// point, in a field that implies decimals, with a digit the rescaling changes.
TEST(ImpliedDecimals, ToldOnlyWhenTheyChangeTheValue) {
    struct Case {
        const char* layout;
        const char* line;
        double value;
        bool implied;
    };
    // An exponent does not switch the implied decimals off: 2E-5 is 2 x 10^-5 x 10^-5 = 2e-10
    // under D13.5 and counts as implied, but stays 2e-5 under F15.0.
    const Case cases[] = {
        {"(D13.5)", "5", 5e-5, true},
        {"(D13.5)", "2E-5", 2e-10, true},
        {"(D13.5)", "    -15", -15e-5, true},
        {"(D13.5)", "5.", 5.0, false},
        {"(D13.5)", "5.0", 5.0, false},
        {"(D13.5)", "0", 0.0, false},     // zero is zero however it is scaled
        {"(D13.5)", "", 0.0, false},      // all blank
        {"(F13.0)", "100", 100.0, false}, // no implied decimals in the layout
        {"(F15.0)", "2E-5", 2e-5, false},
        {"(F13.2)", "5000", 50.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " [" + c.line + "]");
        Layout L(c.layout);
        FieldReader r(c.line, L, "param.inp", 3);
        EXPECT_DOUBLE_EQ(r.real("Ending Time"), c.value);
        EXPECT_EQ(r.implied_decimals(), c.implied);
        EXPECT_EQ(r.first_column(), 1);
        // Each layout here is a single item starting in column 1, so its last column equals its
        // width.
        EXPECT_EQ(r.last_column(), L.items()[0].w);
    }
}

// The messages of a read error say what the field holds and what to do.
TEST(ReadErrors, NameTheQuantityShowTabsAndFreeFormat) {
    struct Case {
        const char* layout;
        const char* line;
        const char* report_holds;
    };
    // In the second row columns 1-5 hold "10 10", which reads as the integer 1010 without an error
    // because blanks are dropped. The fault shows only in the next field, columns 6-18, which
    // holds "00. 2. 0.3 1e". A long list of columns is cut after six fields and ends with the
    // common width.
    const Case cases[] = {
        {"(D13.5)", "1.5\t", "  Value   : reach 2, reach length\n  Text    : \"1.5<TAB>\"\n"
                             "  Reason  : the field holds a tab character; replace tabs by spaces"},
        {"(I5,4F13.0)", "10 1000. 2. 0.3 1e-4",
         "Reason  : the field holds numbers separated by blanks; this record is read in fixed "
         "columns (columns 1-5, 6-18, 19-31, 32-44, 45-57), one number in each"},
        {"(70D13.5)", "0.5 0.4 0.2",
         "(columns 1-13, 14-26, 27-39, 40-52, 53-65, 66-78, ... (13 each))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " [" + c.line + "]");
        Layout L(c.layout);
        FieldReader r(c.line, L, "param.inp", 12);
        try {
            // An integer item must be read with integer() first, as real() on it would raise
            // std::logic_error instead of ReadError.
            if (L.items()[0].kind == Layout::Kind::Int) {
                r.integer("reach 2, number of segments");
                r.real("reach 2, reach length");
            } else {
                r.real("reach 2, reach length");
            }
            ADD_FAILURE() << "read without error";
        } catch (const ReadError& e) {
            // The name belongs to the read that failed, not to the integer before it.
            EXPECT_EQ(e.quantity(), "reach 2, reach length");
            EXPECT_NE(e.report().find(c.report_holds), std::string::npos) << e.report();
            EXPECT_NE(std::string(e.what()).find("(reach 2, reach length)"), std::string::npos)
                << e.what();
        }
    }
}
