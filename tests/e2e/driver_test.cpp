#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "driver.hpp"
#include "reports.hpp"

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
    auto rs = std::make_unique<RunState>(TAVO_LIMITS, StudySize::at_limits(TAVO_LIMITS));
    std::ostringstream console;
    rs->console = &console;
    rs->RUNTYPE = RunType::Conservative;
    rs->TIME = rs->TSTART = 0.0;
    rs->TFINAL = 1.0e6;
    rs->TSTEP = 1.0e-9;
    rs->NSTEP = 1;
    EXPECT_THROW(tavo::mainrun(*rs), FatalInputStop);
    EXPECT_NE(console.str().find("lies outside the range of a 32-bit integer"), std::string::npos)
        << console.str();
    EXPECT_NE(console.str().find("Fatal Input Error"), std::string::npos);
}

}  // namespace

namespace {

std::unique_ptr<RunState> dynamic_run(double tfinal, double tstep, int nstep, std::ostream& console) {
    auto rs = std::make_unique<RunState>(TAVO_LIMITS, StudySize::at_limits(TAVO_LIMITS));
    rs->console = &console;
    rs->RUNTYPE = RunType::Conservative;
    rs->TIME = rs->TSTART = 0.0;
    rs->TFINAL = tfinal;
    rs->TSTEP = tstep;
    rs->NSTEP = nstep;
    return rs;
}

// The run makes NINTERVAL x NSTEP steps: MAXSTEPS of them pass, one print
// interval more is refused with the count and the limit, also when the
// ending time equals the starting time and the print interval alone is long.
TEST(CheckRunLength, StepsUpToTheLimitPass) {
    struct Case {
        double tfinal, tstep;
        int nstep;
        bool passes;
        const char* count;
    };
    const Case cases[] = {
        {99'999'998.0, 1.0, 1, true, ""},  // NINTERVAL 1e8: exactly MAXSTEPS steps
        {99'999'999.0, 1.0, 1, false, "           100000001"},
        {0.0, 1.0, 100'000'000, true, ""},
        {0.0, 1.0, 2'000'000'000, false, "          2000000000"},
    };
    for (const Case& c : cases) {
        std::ostringstream console;
        auto rs = dynamic_run(c.tfinal, c.tstep, c.nstep, console);
        if (c.passes) {
            EXPECT_NO_THROW(check_run_length(*rs)) << console.str();
            continue;
        }
        EXPECT_THROW(check_run_length(*rs), FatalInputStop);
        EXPECT_NE(console.str().find(std::string("Number of Time Steps of the Run   : ") + c.count),
                  std::string::npos)
            << console.str();
        EXPECT_NE(console.str().find("Maximum number allowed (MAXSTEPS) :            100000000"),
                  std::string::npos)
            << console.str();
    }
}

// The safety net before each record: a concentration that is not finite
// stops the run naming the time, solute, phase, segment and reach.
TEST(CheckFinite, NamesTheFirstValueThatIsNotFinite) {
    std::ostringstream console;
    auto rs = dynamic_run(1.0, 1.0, 1, console);
    rs->NSEG = 5;
    rs->NREACH = 2;
    rs->endseg = {0, 3, 5};
    rs->NSOLUTE = 2;
    rs->ISORB = 1;
    rs->TIME = 2.5;
    for (int i = 1; i <= 5; ++i) rs->dist(i) = 10.0 * i;
    EXPECT_NO_THROW(check_finite(*rs));
    rs->sorb(2, 1) = std::numeric_limits<double>::infinity();
    rs->conc2(4, 2) = std::nan("");
    try {
        check_finite(*rs);
        FAIL() << "no stop";
    } catch (const RunError& e) {
        const std::string text = e.what();
        for (const char* line : {"Time [hr]     :   2.50000000E+00", "Solute        :     1",
                                 "Concentration : sorbed", "Segment       :     2",
                                 "Reach         :     1", "Distance [L]  :   2.00000000E+01"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    rs->sorb(2, 1) = 0.0;
    rs->ISORB = 0;
    try {
        check_finite(*rs);
        FAIL() << "no stop";
    } catch (const RunError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("Concentration : storage zone"), std::string::npos) << text;
        EXPECT_NE(text.find("Reach         :     2"), std::string::npos) << text;
    }
}

// The check reads the bits of the values: every kind of value that is not
// a finite number stops the run at its segment, wherever it lies in the
// array, and every finite one, however large or small, passes.
TEST(CheckFinite, TellsEveryKindOfValue) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        bool finite;
    } cases[] = {{std::numeric_limits<double>::max(), true},
                 {-std::numeric_limits<double>::max(), true},
                 {std::numeric_limits<double>::denorm_min(), true},
                 {-0.0, true},
                 {inf, false},
                 {-inf, false},
                 {std::numeric_limits<double>::quiet_NaN(), false},
                 {-std::numeric_limits<double>::quiet_NaN(), false},
                 {std::numeric_limits<double>::signaling_NaN(), false}};
    std::ostringstream console;
    auto rs = dynamic_run(1.0, 1.0, 1, console);
    rs->NSEG = 13;
    rs->NREACH = 1;
    rs->endseg = {0, 13};
    rs->NSOLUTE = 1;
    for (const auto& c : cases)
        for (int i : {1, 4, 5, 12, 13}) {
            rs->conc(i, 1) = c.value;
            bool stopped = false;
            try {
                check_finite(*rs);
            } catch (const RunError& e) {
                stopped = true;
                const std::string segment = "Segment       : " + std::string(i < 10 ? "    " : "   ") +
                                            std::to_string(i);
                EXPECT_NE(std::string(e.what()).find(segment), std::string::npos) << e.what();
            }
            EXPECT_EQ(stopped, !c.finite) << c.value << " at segment " << i;
            rs->conc(i, 1) = 0.0;
        }
}

}  // namespace
