#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "driver.hpp"
#include "input/errors.hpp"

namespace {

struct IntervalCase {
    double tstart, tfinal, tstep;
    int nstep;
    long long expected;
};

// Print intervals of a dynamic run: (n + 1) / NSTEP + 1 with n the number of
// whole steps from start to end, both divisions cut toward zero.
TEST(Ninterval, CountsFromStartAndEndTimes) {
    const IntervalCase cases[] = {
        {0, 10, 1, 1, 12},      // records at 0, 1, ..., 12 hours
        {0, 10, 1, 5, 3},       // 11 / 5 + 1: records at 0, 5, 10, 15
        {0, 0, 1, 1, 2},        // TFINAL equal to TSTART
        {0, 0, 1, 5, 1},
        {0, -4, 1, 1, -2},      // TFINAL 4 steps before TSTART: no pass
        {0, -4, 1, 10, 1},      // (-3) / 10 is 0: one interval still runs
        {0, 10.5, 1, 1, 12},    // a partial step is cut
        {2, 1, 0.25, 1, -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ninterval(c.tfinal, c.tstart, c.tstep, c.nstep), c.expected)
            << "TSTART " << c.tstart << " TFINAL " << c.tfinal << " NSTEP " << c.nstep;
}

}  // namespace

namespace {

// A step count beyond the 32-bit range has no defined print-interval count:
// the run stops with a report instead of looping on a wrapped number.
TEST(Mainrun, RejectsAStepCountOutsideTheIntegerRange) {
    auto rs = std::make_unique<RunState>(TAVO_LIMITS);
    std::ostringstream console;
    rs->console = &console;
    rs->RUNTYPE = "Conservative";
    rs->TIME = rs->TSTART = 0.0;
    rs->TFINAL = 1.0e6;
    rs->TSTEP = 1.0e-9;
    rs->NSTEP = 1;
    EXPECT_THROW(mainrun(*rs), FatalInputStop);
    EXPECT_NE(console.str().find("lies outside the range of a 32-bit integer"), std::string::npos)
        << console.str();
    EXPECT_NE(console.str().find("Fatal Input Error"), std::string::npos);
}

}  // namespace
