/*
 * Checks the comparison that lets numbers differ within a tolerance while the text around them
 * must match, and the reading of the list that gives each file its tolerance.
 */
#include "tolerant.hpp"

#include <gtest/gtest.h>

namespace {

struct DiffCase {
    const char* expected;
    const char* actual;
    bool same;
};

TEST(TolerantDiff, NumbersWithinToleranceTextExactly) {
    // The absolute part matters near zero: 3.0E-13 and -2.0E-13 differ by 5e-13, far beyond the
    // relative part but within 1e-12.
    const e2e::Tolerance tol{1e-5, 1e-12};
    const DiffCase cases[] = {
        {"  1.82769E+00   9.02131E-01\n", "  1.82769E+00   9.02131E-01\n", true},
        {"  0.98277345       0.16934350E-01\n", "  0.98277346       0.16934351E-01\n", true},
        {"  0.98277345\n", "  0.98287345\n", false},                    // beyond rtol
        {"  0.1000000D+01\n", "  1.0000001E+00\n", true},               // D exponent
        {"   3.0E-13\n", "  -2.0E-13\n", true},                          // near zero, sign
        {" ITERATION NUMBER    4\n", " ITERATION NUMBER    5\n", false},  // counts too
        {" RESIDUAL SUM\n", " RESIDUAL  SUM\n", false},                  // text exactly
        {"    1+   ***  +\n", "    1+   **   +\n", false},                // plot raster
        {"  Reach #  2\n", "  Reach #  2\n  extra\n", false},             // line count
        {"STARPAC 2.08D (03/15/90)\n", "STARPAC 2.08D (03/15/90)\n", true},
        {"  5.0+-----\n", "  5.0+-----\n", true},
    };
    // An empty description means agreement, so each pair is judged by that alone.
    for (const auto& c : cases)
        EXPECT_EQ(c.same, e2e::tolerant_diff(c.expected, c.actual, tol).empty())
            << c.expected << " vs " << c.actual;
}

TEST(TolerantDiff, ReadsFileList) {
    // The second name has no numbers after it and must keep the defaults; the comment and the
    // blank line must add no entry.
    const auto files = e2e::read_tolerant("# engine output\nreport.out 1e-4 1e-10\nestimates.out\n\n");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_DOUBLE_EQ(files.at("report.out").rtol, 1e-4);
    EXPECT_DOUBLE_EQ(files.at("report.out").atol, 1e-10);
    EXPECT_DOUBLE_EQ(files.at("estimates.out").rtol, 1e-6);
    EXPECT_DOUBLE_EQ(files.at("estimates.out").atol, 0.0);
}

}  // namespace
