#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "casefile.hpp"
#include "fortio/write.hpp"

namespace {

using fortio::Arg;
using fortio::format;
using fortio::Layout;

// Each data file holds cases whose expected text gfortran wrote.
class GfortranCases : public ::testing::TestWithParam<const char*> {};

TEST_P(GfortranCases, MatchTheTextGfortranWrites) {
    std::string path = std::string(TEST_DATA_DIR) + "/" + GetParam();
    auto cases = fortio_test::read_cases(path);
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(GetParam()) + ":" + std::to_string(c.line) + " " + c.name + " " +
                     c.layout);
        std::string got;
        try {
            got = fortio_test::format_case(c);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw " << e.what();
            continue;
        }
        EXPECT_EQ(got, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Data, GfortranCases,
                         ::testing::Values("items.txt", "system_layouts.txt", "random_fields.txt"));

// What a whole integer adds to gfortran's text: each run of asterisks of an
// integer field (two or more: a lone one is text, as in "NC *") replaced by
// the digits of the value that did not fit (the next integer of the case
// too long for the run); the rest unchanged.
std::string widened(const fortio_test::Case& c) {
    std::vector<std::string> ints;
    for (const auto& v : c.values)
        if (v.type == 'i') ints.push_back(std::to_string(v.i));
    std::string out;
    std::size_t next = 0;
    for (std::size_t k = 0; k < c.expected.size();) {
        std::size_t w = 0;
        while (k + w < c.expected.size() && c.expected[k + w] == '*') ++w;
        if (w < 2) {
            out += c.expected[k++];
            continue;
        }
        while (next < ints.size() && ints[next].size() <= w) ++next;
        if (next == ints.size()) throw std::runtime_error("asterisks without an integer: " + c.name);
        out += ints[next++];
        k += w;
    }
    return out;
}

// A count or an index that may not fit its field prints whole: exactly
// gfortran's text when it fits, its digits in place of the asterisks
// otherwise (tests/fortio/data/whole_numbers.txt, the layouts that do so).
TEST(Write, WholeIntegersAsGfortranWhereTheyFitAndAllTheirDigitsWhereNot) {
    auto cases = fortio_test::read_cases(std::string(TEST_DATA_DIR) + "/whole_numbers.txt");
    ASSERT_FALSE(cases.empty());
    int overflowing = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " " + c.name);
        const bool fits = c.expected.find("**") == std::string::npos;
        overflowing += !fits;
        EXPECT_EQ(fortio_test::format_case(c, true), fits ? c.expected : widened(c));
        EXPECT_EQ(fortio_test::format_case(c, false), c.expected);
    }
    EXPECT_GT(overflowing, 0);
    static const Layout I("(I3,'|',I2.2)");
    EXPECT_EQ(format(I, fortio::whole(-1000), fortio::whole(12345)), "-1000|12345\n");
    EXPECT_EQ(format(I, fortio::whole(-99), fortio::whole(7)), "-99|07\n");
}

TEST(Write, StreamReceivesTheSameTextAsFormat) {
    static const Layout L("(10X,'Print Option : ',I5)");
    std::ostringstream os;
    fortio::write(os, L, 2);
    fortio::write(os, L, 1);
    EXPECT_EQ(os.str(), "          Print Option :     2\n          Print Option :     1\n");
}

TEST(Write, IntegersGoToRealItemsAsTheirValue) {
    static const Layout L("(F7.2,1X,1PE12.4,1X,G12.4,1X,D10.3)");
    EXPECT_EQ(format(L, 42, 42, 42, 42), format(L, 42.0, 42.0, 42.0, 42.0));
    std::array<int, 2> v{3, -4};
    static const Layout F("(2F6.1)");
    EXPECT_EQ(format(F, std::span<const int>(v)), "   3.0  -4.0\n");
}

TEST(Write, SpansExpandToTheirElementsAmongOtherValues) {
    static const Layout L("(F6.2,3I3,1X,A)");
    std::vector<int> n{1, 2, 3};
    EXPECT_EQ(format(L, 1.5, std::span<const int>(n), "end"), "  1.50  1  2  3 end\n");
    std::vector<double> none;
    EXPECT_EQ(format(L, std::span<const double>(none), 1.5, std::span<const int>(n), "x"),
              "  1.50  1  2  3 x\n");
}

// A name spread over one-character items fills them in order, the way a
// Fortran program hands a CHARACTER*1 array to 6A1; with its other values
// as in the engine's argument messages (whose gfortran text the lsq report
// tests compare in full).
TEST(Write, SpreadTextFillsOneCharacterItems) {
    static const Layout L("(20H THE INPUT VALUE OF , 6A1, 4H IS , I5, '.')");
    EXPECT_EQ(format(L, Arg::spread("N     "), 2), " THE INPUT VALUE OF N      IS     2.\n");
    static const Layout W("(1X, 3A2, '|', 2A1)");  // wider items right-justify their character
    EXPECT_EQ(format(W, Arg::spread("abc"), Arg::spread("de")), "  a b c|de\n");
    EXPECT_THROW(format(L, Arg::spread("N     "), Arg::spread("2")), std::logic_error);
}

TEST(Write, ValuesGatheredAtRunTimeAsASpan) {
    static const Layout L("(1X, I3, 5X, 3A1, G17.8)");
    std::vector<Arg> v{7, Arg::spread(" NO"), 2.5};
    EXPECT_EQ(format(L, std::span<const Arg>(v)), format(L, 7, " ", "N", "O", 2.5));
    std::ostringstream os;
    fortio::write(os, L, std::span<const Arg>(v));
    EXPECT_EQ(os.str(), format(L, 7, " ", "N", "O", 2.5));
}

TEST(Write, LargeRecordThroughTheSolverLayout) {
    // TIME followed by 2000 print-location values: 29 lines of 70 fields.
    static const Layout L("(1P70E14.6)");
    std::vector<double> v(2000, 0.25);
    std::string s = format(L, 1.0, std::span<const double>(v));
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 29);
    EXPECT_EQ(s.size(), 2001u * 14 + 29);
    EXPECT_EQ(s.substr(0, 28), "  1.000000E+00  2.500000E-01");
}

TEST(Write, WrongValueKindsAreProgrammingErrors) {
    EXPECT_THROW(format(Layout("(I5)"), 1.5), std::logic_error);
    EXPECT_THROW(format(Layout("(A5)"), 1.5), std::logic_error);
    EXPECT_THROW(format(Layout("(A5)"), 3), std::logic_error);
    EXPECT_THROW(format(Layout("(F5.1)"), "x"), std::logic_error);
    EXPECT_THROW(format(Layout("(I5)"), "x"), std::logic_error);
    std::vector<double> v{1.0};
    EXPECT_THROW(format(Layout("(I5)"), std::span<const double>(v)), std::logic_error);
}

TEST(Write, ValuesWithoutItemsToTakeThemAreProgrammingErrors) {
    EXPECT_THROW(format(Layout("('no values')"), 1), std::logic_error);
    // The group used again on reversion holds no value item.
    EXPECT_THROW(format(Layout("(I3,2('-'))"), 1, 2), std::logic_error);
}

TEST(Write, ScaleFactorsOutsideTheirRangeArProgrammingErrors) {
    EXPECT_THROW(format(Layout("(-3PE12.3)"), 1.0), std::logic_error);
    EXPECT_THROW(format(Layout("(5PE12.3)"), 1.0), std::logic_error);
}

}  // namespace
