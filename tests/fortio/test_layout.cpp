/*
 * Checks how a Fortran format text is parsed into a list of items, without moving any data through
 * it. Well-formed texts go to the Layout constructor, and the tests then look at the kind, repeat
 * count, widths, scale and nested groups of the items it built. Malformed texts must make the
 * constructor throw, with a message that shows the text and a position in it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "fortio/layout.hpp"

namespace {

using fortio::Layout;
using Kind = Layout::Kind;

// No comma stands between 1P and 70E14.6, so the scale factor has to end at P, and 70 is the
// repeat count of E14.6. Without a group in the layout, reversion goes back to item 0.
TEST(Layout, ScaleFactorRunsIntoTheItemAfterIt) {
    Layout L("(1P70E14.6)");
    ASSERT_EQ(L.items().size(), 2u);
    EXPECT_EQ(L.items()[0].kind, Kind::Scale);
    EXPECT_EQ(L.items()[0].scale, 1);
    const auto& e = L.items()[1];
    EXPECT_EQ(e.kind, Kind::Exp);
    EXPECT_EQ(e.repeat, 70);
    EXPECT_EQ(e.w, 14);
    EXPECT_EQ(e.d, 6);
    EXPECT_EQ(L.reversion_start(), 0u);
    EXPECT_TRUE(L.has_value_items());
}

// An H text is taken by its count, whatever the characters are: 4H'x', takes the four characters
// 'x', and leaves only the closing parenthesis. Inside quotes, a doubled quote stands for one.
TEST(Layout, TextsKeepCommasParenthesesQuotesAndBlanks) {
    Layout L("(/43H NUMBER OF RELIABLE DIGITS IN MODEL RESULTS, 25X,        6H(NETA), 1X, I5)");
    ASSERT_EQ(L.items().size(), 6u);
    EXPECT_EQ(L.items()[1].text, " NUMBER OF RELIABLE DIGITS IN MODEL RESULTS");
    EXPECT_EQ(L.items()[3].text, "(NETA)");
    Layout Q("('(',A20,'4G16.8,1X,F7.2,1X,E9.3)', 'It''s', \"a\"\"b\", 4H'x',)");
    EXPECT_EQ(Q.items()[0].text, "(");
    EXPECT_EQ(Q.items()[2].text, "4G16.8,1X,F7.2,1X,E9.3)");
    EXPECT_EQ(Q.items()[3].text, "It's");
    EXPECT_EQ(Q.items()[4].text, "a\"b");
    EXPECT_EQ(Q.items()[5].text, "'x',");
}

// The two slashes of // become two items, while 3/ stays a single Slash item with repeat 3.
TEST(Layout, SlashesSeparateItemsWithoutCommas) {
    Layout L("(10X,'Requested',9X,'Effective'/,10X,'Print'//1X, 3/ 'x')");
    std::vector<Kind> kinds;
    for (const auto& it : L.items()) kinds.push_back(it.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Skip, Kind::Text, Kind::Skip, Kind::Text, Kind::Slash,
                                        Kind::Skip, Kind::Text, Kind::Slash, Kind::Slash, Kind::Skip,
                                        Kind::Slash, Kind::Text}));
    EXPECT_EQ(L.items()[10].repeat, 3);
    EXPECT_FALSE(L.has_value_items());
}

TEST(Layout, GroupsNestAndReversionStartsAtTheLastTopLevelGroup) {
    Layout L("(10X,F9.2,1X,I5,2(3X,1PE12.6),4X,3(I2,2(1X,A1)),'.')");
    ASSERT_EQ(L.items().size(), 8u);
    // Items 4 and 6 are both top-level groups. The later one counts, and the group nested in it
    // does not.
    EXPECT_EQ(L.reversion_start(), 6u);
    const auto& g = L.items()[6];
    EXPECT_EQ(g.kind, Kind::Group);
    EXPECT_EQ(g.repeat, 3);
    ASSERT_EQ(g.group.size(), 2u);
    EXPECT_EQ(g.group[1].kind, Kind::Group);
    EXPECT_EQ(g.group[1].group[1].kind, Kind::Chars);
    EXPECT_EQ(g.group[1].group[1].w, 1);
}

TEST(Layout, FieldDescriptors) {
    Layout L("(I5.3, F13.0, E12.4E3, D16.8, G14.7, A, A40, -1P, X)");
    const auto& v = L.items();
    EXPECT_EQ(v[0].kind, Kind::Int);
    EXPECT_EQ(v[0].m, 3);
    EXPECT_EQ(v[1].kind, Kind::Fixed);
    EXPECT_EQ(v[1].d, 0);
    EXPECT_EQ(v[2].e, 3);
    EXPECT_EQ(v[3].kind, Kind::DExp);
    EXPECT_EQ(v[4].kind, Kind::General);
    EXPECT_FALSE(v[5].has_w);
    EXPECT_TRUE(v[6].has_w);
    EXPECT_EQ(v[6].w, 40);
    EXPECT_EQ(v[7].scale, -1);
    EXPECT_EQ(v[8].kind, Kind::Skip);
    EXPECT_EQ(v[8].w, 1);
}

struct BadLayout {
    const char* text;
    const char* what;  // part of the message
    int position;
};

// Positions count from 1. A text that ends too soon is reported one past its last character, so
// the three characters of (I5 give 4. A repeat count of 0 is reported after its item: (0I5) gives
// 5, not 2.
TEST(Layout, UnparsableLayoutsNameTheLayoutAndPosition) {
    const BadLayout cases[] = {
        {"I5", "must begin with '('", 1},
        {"(I5", "missing ')'", 4},
        {"(I5))", "after the closing ')'", 5},
        {"(I5 F5.2)", "',' expected", 5},
        {"(I5,)", "item expected after ','", 5},
        {"(,I5)", "item expected before ','", 2},
        {"(F5)", "'.' expected", 4},
        {"(E12.)", "decimals expected", 6},
        {"(Q5)", "unknown item 'Q'", 2},
        {"('abc)", "unterminated quoted text", 7},
        {"(10H short)", "H text runs past the end", 5},
        {"(2'ab')", "no repeat count", 3},
        {"(0I5)", "repeat count 0", 5},
        {"(I0)", "field width 0", 4},
        {"(2())", "empty group", 4},
        {"(-I5)", "digits expected after the sign", 3},
        {"(-2X)", "only a scale factor may carry a sign", 4},
        {"(I5.7)", "more minimum digits", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Layout L(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const std::invalid_argument& e) {
            std::string m = e.what();
            EXPECT_NE(m.find(std::string("\"") + c.text + "\""), std::string::npos) << m;
            EXPECT_NE(m.find(c.what), std::string::npos) << m;
            EXPECT_NE(m.find("position " + std::to_string(c.position)), std::string::npos) << m;
        }
    }
}

}  // namespace
