// Which existing files an output may replace: a record of an output file is
// recognised in every form the record layout writes, and nothing else is.
#include <gtest/gtest.h>

#include <string>

#include "output/outnames.hpp"

namespace {

struct RecordCase {
    std::string line;
    bool record;
};

TEST(IsRecord, TellsOutputRecordsFromOtherLines) {
    const std::string v = "  1.234567E+00";
    const RecordCase cases[] = {
        {v, true},
        {" -1.234567E+00" + v, true},
        {"  6.121598-140 -1.234567+105", true},      // three-digit exponents without the letter
        {"      Infinity     -Infinity           NaN", true},
        {std::string(14, '*') + v, true},
        {[&] { std::string s; for (int k = 0; k < 70; ++k) s += v; return s; }(), true},
        {[&] { std::string s; for (int k = 0; k < 71; ++k) s += v; return s; }(), false},
        {"", false},
        {"   45", false},                               // the count record of observed data
        {"# observed chloride [mg/L]", false},
        {"  1.234567E+0 ", false},
        {"  1.23456E+00 ", false},
        {"  1.234567D+00", false},
        {"  1.234567E+00 ", false},                   // not a multiple of 14 columns
        {"           0.5          0.4       0.0002", false},
    };
    for (const RecordCase& c : cases) EXPECT_EQ(c.record, is_record(c.line)) << '"' << c.line << '"';
}

}  // namespace
