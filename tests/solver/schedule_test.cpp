// The schedule of flow and boundary changes during a dynamic run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "reports.hpp"
#include "input/flow.hpp"
#include "solver/changes.hpp"
#include "solver/kernel/stretches.hpp"
#include "stream.hpp"
#include "support/files.hpp"

using testing_stream::boundary;
using testing_stream::build;
using testing_stream::Reach;
using testing_stream::Stream;

namespace {

int count(const std::string& text, const std::string& word) {
    int n = 0;
    for (auto p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
    return n;
}

// Runs `steps` single steps and returns the boundary concentration of solute
// 1 that each step used as its new level.
std::vector<double> boundary_per_step(RunState& rs, int steps) {
    std::vector<double> used;
    for (int k = 0; k < steps; ++k) {
        dynamic(rs, rs.NSEG);
        used.push_back(rs.uscurrent(1));
    }
    return used;
}

void expect_values(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_NEAR(got[k], want[k], 1e-12) << "step " << k + 1;
}

// A stream of 5 segments under boundary option `ibound` with conditions `bc`
// (begin time, value) uses the boundary concentrations `used`, one a step.
void expect_boundary_used(Stream& s, int ibound, double tstep,
                          const std::vector<std::pair<double, double>>& bc,
                          const std::vector<double>& used) {
    build(*s, {{.nseg = 5}}, 1.0, 1.0, tstep);
    boundary(*s, ibound, bc);
    testing_stream::setup(*s);
    expect_values(boundary_per_step(*s, static_cast<int>(used.size())), used);
}

using support::read_file;

}  // namespace

// Option 1: each condition holds from its begin time; a begin time inside a
// step takes effect at the start of that step, with a warning naming it.
TEST(Schedule, OptionOneStepsAtEachBeginTime) {
    struct Case {
        const char* what;
        double tstep;
        std::vector<std::pair<double, double>> bc;
        std::vector<double> used;           // the boundary concentration of each step
        std::vector<const char*> warned;    // the begin times the warnings name
        const char* echo_file = nullptr;    // the whole echo, when committed
    };
    const std::vector<Case> cases = {
        {"misaligned: at the start of its step", 0.1, {{0.0, 1.0}, {0.25, 2.0}},
         {1.0, 1.0, 2.0, 2.0}, {"2.50000E-01"}, "warning_0.25_0.2.txt"},
        {"aligned: no warning", 0.1, {{0.0, 1.0}, {0.3, 2.0}}, {1.0, 1.0, 1.0, 2.0, 2.0}, {}},
        {"two changes in one step are both applied", 0.1, {{0.0, 1.0}, {0.22, 2.0}, {0.27, 3.0}},
         {1.0, 1.0, 3.0, 3.0}, {"2.20000E-01", "2.70000E-01"}},
        {"hour steps", 1.0, {{0.0, 1.0}, {2.0, 2.0}, {5.0, 3.0}},
         {1.0, 1.0, 2.0, 2.0, 2.0, 3.0, 3.0, 3.0}, {}},
        {"the first condition holds from the start", 1.0, {{3.0, 1.0}, {6.0, 2.0}},
         {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 2.0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s;
        expect_boundary_used(s, 1, c.tstep, c.bc, c.used);
        // every condition used, none due any more
        EXPECT_EQ(s->JBOUND, static_cast<int>(c.bc.size()));
        EXPECT_DOUBLE_EQ(s->TNEXT, 9.99e101);
        const std::string echo = s.echo.str();
        EXPECT_EQ(count(echo, "WARNING:"), static_cast<int>(c.warned.size())) << echo;
        for (const char* t : c.warned) EXPECT_NE(echo.find(t), std::string::npos) << t;
        if (c.echo_file) {
            EXPECT_EQ(echo, read_file(std::string(TEST_DATA_DIR "/") + c.echo_file));
        }
    }
}

TEST(Schedule, OptionThreeInterpolatesAtTheEndOfEachStep) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> bc;
        double tstep;
        std::vector<double> used;
    };
    const std::vector<Case> cases = {
        {"between 0 and 10", {{0.0, 0.0}, {10.0, 10.0}}, 1.0, {1.0, 2.0, 3.0}},
        {"extrapolated before ustime(1)", {{2.0, 0.0}, {10.0, 8.0}}, 1.0, {-1.0, 0.0, 1.0}},
        {"held after the last condition", {{0.0, 0.0}, {2.0, 4.0}}, 1.0, {2.0, 4.0, 4.0, 4.0}},
        {"three conditions", {{0.0, 0.0}, {1.0, 2.0}, {3.0, 0.0}}, 0.5, {1.0, 2.0, 1.5, 1.0}},
        {"a single condition", {{0.0, 5.0}}, 1.0, {5.0, 5.0}},
        {"two equal begin times are a step", {{1.0, 5.0}, {1.0, 7.0}, {4.0, 7.0}}, 0.5,
         {5.0, 7.0, 7.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s;
        expect_boundary_used(s, 3, c.tstep, c.bc, c.used);
        EXPECT_EQ(s.echo.str(), "");
    }
}

// Unsteady flow read from a flow file of two locations, set after set.
namespace {

struct FlowSet {
    double qlat, q, area, clat;
};

class UnsteadyFlow : public ::testing::Test {
protected:
    support::TempDir dir{"tavo-flow"};
    std::string path;

    void SetUp() override {
        path = (dir / "flow.dat").string();
    }

    // Writes the sets, reads set 1 and places the segments as the set-up does.
    void start(RunState& rs, double qstep, const std::vector<FlowSet>& sets) {
        {
            std::ofstream f(path);
            auto line = [&](double x) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%13.6f%13.6f\n", x, x);
                f << buf;
            };
            for (const FlowSet& s : sets) {
                line(s.qlat);
                line(s.q);
                line(s.area);
                for (int j = 1; j <= rs.NSOLUTE; ++j) line(s.clat);
            }
        }
        testing_stream::unsteady_flow(rs, path, qstep);
    }
};

}  // namespace

TEST_F(UnsteadyFlow, FluxBoundaryIsRedividedAtAFlowChange) {
    Stream s;
    build(*s, {{.nseg = 5}}, 2.0, 0.0, 0.5);
    start(*s, 1.0, {{0.0, 2.0, 1.0, 0.0}, {0.0, 5.0, 1.0, 0.0}, {0.0, 5.0, 1.0, 0.0}});
    boundary(*s, 2, {{0.0, 10.0}, {5.0, 20.0}});
    testing_stream::setup(*s);
    EXPECT_DOUBLE_EQ(s->usconc(1, 1), 5.0);
    expect_values(boundary_per_step(*s, 3), {5.0, 5.0, 2.0});
    EXPECT_DOUBLE_EQ(s->usconc(2, 1), 4.0);
    EXPECT_DOUBLE_EQ(s->q(3), 5.0);
}

// A later flow set without upstream flow cannot carry a flux boundary: the
// run stops with a report instead of dividing by zero.
TEST_F(UnsteadyFlow, FluxBoundaryStopsAtASetWithoutUpstreamFlow) {
    Stream s;
    build(*s, {{.nseg = 5}}, 2.0, 0.0, 0.5);
    start(*s, 1.0, {{0.0, 2.0, 1.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 5.0, 1.0, 0.0}});
    boundary(*s, 2, {{0.0, 10.0}, {5.0, 20.0}});
    testing_stream::setup(*s);
    std::ostringstream console;
    s->console = &console;
    EXPECT_THROW(boundary_per_step(*s, 3), FatalInputStop);
    const std::string text = console.str();
    EXPECT_NE(text.find("For IBOUND=2, the flow at the upstream boundary must not"),
              std::string::npos) << text;
    EXPECT_NE(text.find("Flow Set Due at Time [hr]           :   1.00000000E+00"),
              std::string::npos) << text;
    EXPECT_NE(text.find("Fatal Input Error"), std::string::npos) << text;
}

TEST_F(UnsteadyFlow, FlowAndBoundaryChangeTogetherAreOneBothChange) {
    Stream s;
    build(*s, {{.nseg = 5}}, 2.0, 0.0, 0.5);
    start(*s, 1.0, {{0.0, 2.0, 1.0, 0.0}, {0.0, 4.0, 1.0, 0.0}, {0.0, 4.0, 1.0, 0.0}});
    boundary(*s, 2, {{0.0, 10.0}, {1.0 + 0.5e-7, 24.0}});
    testing_stream::setup(*s);
    EXPECT_EQ(s->NEXTCHANGE, Change::Both);
    // flow first, so the new condition is divided by the new flow
    expect_values(boundary_per_step(*s, 3), {5.0, 5.0, 6.0});
    EXPECT_EQ(s->JBOUND, 2);
    EXPECT_DOUBLE_EQ(s->usconc(1, 1), 2.5);
    EXPECT_EQ(s->NEXTCHANGE, Change::QChange);
}

TEST_F(UnsteadyFlow, FlowChangesStayOnTheirScheduleWhenMisaligned) {
    Stream s;
    build(*s, {{.nseg = 5}}, 1.0, 1.0, 0.4);
    start(*s, 1.0, {{0.0, 1.0, 1.0, 0.0}, {0.0, 2.0, 1.0, 0.0}, {0.0, 3.0, 1.0, 0.0},
                    {0.0, 4.0, 1.0, 0.0}});
    testing_stream::setup(*s);
    std::vector<double> tq, flow;
    for (int k = 0; k < 8; ++k) {
        dynamic(*s, s->NSEG);
        tq.push_back(s->TQNEXT);
        flow.push_back(s->q(1));
    }
    expect_values(tq, {1.0, 1.0, 2.0, 2.0, 2.0, 3.0, 3.0, 4.0});
    expect_values(flow, {1.0, 1.0, 2.0, 2.0, 2.0, 3.0, 3.0, 4.0});
    // 1.0 falls inside the step from 0.8 and 3.0 inside the step from 2.8; 2.0 is a step boundary
    const std::string echo = s.echo.str();
    EXPECT_EQ(count(echo, "WARNING:"), 2) << echo;
    EXPECT_NE(echo.find("1.00000E+00 hours can not"), std::string::npos);
    EXPECT_NE(echo.find("effective at 8.00000E-01 hours."), std::string::npos);
    EXPECT_NE(echo.find("3.00000E+00 hours can not"), std::string::npos);
}

// A flow interval that is not a multiple of the step makes every later
// interpolation of option 3 misaligned.
TEST_F(UnsteadyFlow, OptionThreeFollowsAMisalignedFlowChange) {
    Stream s;
    build(*s, {{.nseg = 5}}, 1.0, 0.0, 0.4);
    start(*s, 1.0, {{0.0, 1.0, 1.0, 0.0}, {0.0, 1.0, 1.0, 0.0}, {0.0, 1.0, 1.0, 0.0}});
    boundary(*s, 3, {{0.0, 0.0}, {10.0, 10.0}});
    testing_stream::setup(*s);
    expect_values(boundary_per_step(*s, 5), {0.4, 0.8, 1.2, 1.6, 2.0});
    EXPECT_EQ(count(s.echo.str(), "WARNING:"), 3);  // before the steps from 0.8, 1.2 and 1.6
    // the interpolation due at 2.2 is pulled back to the flow change at 2.0
    EXPECT_DOUBLE_EQ(s->TBCNEXT, 2.0);
    EXPECT_EQ(s->NEXTCHANGE, Change::Both);
}

// The step across a flow change averages the two levels; a stream at the
// boundary concentration, storage zone included, stays there through it.
TEST_F(UnsteadyFlow, UniformConcentrationStaysThroughFlowChanges) {
    Stream s;
    build(*s, {{.nseg = 4, .dx = 2.0, .area2 = 0.5, .alpha = 1e-3}, {.nseg = 6, .dx = 1.0, .area2 = 2.0, .alpha = 3e-3}},
          1.0, 2.5, 0.25);
    start(*s, 0.5, {{0.0, 1.0, 1.0, 0.0}, {0.0, 3.0, 2.0, 0.0}, {0.0, 0.5, 0.7, 0.0},
                    {0.0, 2.0, 1.5, 0.0}, {0.0, 2.0, 1.5, 0.0}});
    testing_stream::setup(*s);
    dynamic(*s, s->NSEG);
    dynamic(*s, s->NSEG);
    // the third step by hand: just after the change the old level still
    // holds the coefficients of set 1
    s->TIME += s->TSTEP;
    ASSERT_GT(s->TIME, s->TNEXT);
    update(*s, s->TIME, s->NSEG);
    EXPECT_NE(s->a(3), stepterms::an(*s)(3));
    const double twoplus = s->lhat2dt(3, 1) + s->lam2dt(3, 1) + 2.0 + s->gamma(3);
    EXPECT_NE(stepterms::fwd(*s, stepterms::BN, 1)(3),
              s->DTINV - s->bterms(3, 1) - 0.5 * s->alpha(3) * (1.0 - s->gamma(3) / twoplus));
    conser(*s, s->NSEG);
    saven(*s, s->NSEG);
    EXPECT_EQ(s->a(3), stepterms::an(*s)(3));
    for (int k = 0; k < 5; ++k) dynamic(*s, s->NSEG);
    EXPECT_DOUBLE_EQ(s->q(1), 2.0);
    for (int i = 1; i <= s->NSEG; ++i) {
        EXPECT_NEAR(s->conc(i, 1), 2.5, 1e-11) << i;
        EXPECT_NEAR(s->conc2(i, 1), 2.5, 1e-11) << i;
    }
}
