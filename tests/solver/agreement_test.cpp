// The fast step against the plain one (solver/plain_step.hpp), which
// evaluates the same equations term by term, one solute at a time, with
// plain arrays: two copies of a stream, one on each step, go through the
// same set-up, changes and steps, and after every step each concentration of
// the fast copy must lie within BOUND units in the last place of the row's
// terms of the plain copy's. A failure names the step, segment, solute and
// phase of the worst difference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "reactive_stream.hpp"
#include "solver/plain_step.hpp"
#include "solver/kernel/stretches.hpp"
#include "support/files.hpp"

using testing_stream::Reach;
using testing_stream::Stream;

namespace {

// The bound, in units of the last place of the row's terms: the largest
// magnitude among the values that row i of solute j is computed from, the
// three phases of the segment and the main channel of its neighbours, at
// the old and the new level. The two steps round the same operations in the
// same order, so they agree to the bit today; the bound leaves room for a
// rearrangement of the fast step's sums (each such rounding moves a result
// by half a unit of its largest term at most).
constexpr double BOUND = 4.0;

const char* const PHASES[] = {"main channel", "storage zone", "sorbed"};
constexpr Array2<double> RunState::*PHASE_ARRAYS[] = {&RunState::conc, &RunState::conc2,
                                                      &RunState::sorb};

// The values of the three phases of a run, segment after segment and solute
// after solute.
struct Snapshot {
    std::vector<double> v[3];
    Snapshot() = default;
    explicit Snapshot(const RunState& rs) {
        for (int p = 0; p < 3; ++p)
            for (int j = 1; j <= rs.NSOLUTE; ++j)
                for (int i = 1; i <= rs.NSEG; ++i) v[p].push_back((rs.*PHASE_ARRAYS[p])(i, j));
    }
    double at(const RunState& rs, int p, int i, int j) const {
        return v[p][static_cast<std::size_t>((j - 1) * rs.NSEG + (i - 1))];
    }
};

// The largest magnitude of the row's terms (see BOUND) of the plain run.
double row_scale(const RunState& rs, const Snapshot& before, const Snapshot& now, int i, int j) {
    double s = 0.0;
    for (const Snapshot* l : {&before, &now}) {
        for (int p = 0; p < 3; ++p) s = std::max(s, std::fabs(l->at(rs, p, i, j)));
        for (int k : {i - 1, i + 1})
            if (k >= 1 && k <= rs.NSEG) s = std::max(s, std::fabs(l->at(rs, 0, k, j)));
    }
    return s;
}

double ulp(double x) {
    x = std::fabs(x);
    return x > 0.0 ? std::nextafter(x, std::numeric_limits<double>::infinity()) - x
                   : std::numeric_limits<double>::denorm_min();
}

struct Worst {
    double ulps = 0.0;
    int step = 0, segment = 0, solute = 0, phase = 0;
    double fast = 0.0, plain = 0.0;
};

std::string describe(const Worst& w) {
    std::ostringstream s;
    s.precision(17);
    s << "step " << w.step << ", segment " << w.segment << ", solute " << w.solute << ", "
      << PHASES[w.phase] << ": fast " << w.fast << ", plain " << w.plain << ", " << w.ulps
      << " units in the last place of the row's terms (bound " << BOUND << ")";
    return s.str();
}

// The worst difference of step k between the two runs.
Worst worst_of(const RunState& fast, const RunState& plain, const Snapshot& before, int k) {
    Worst w;
    const Snapshot now(plain);
    for (int j = 1; j <= plain.NSOLUTE; ++j)
        for (int i = 1; i <= plain.NSEG; ++i) {
            const double scale = ulp(row_scale(plain, before, now, i, j));
            for (int p = 0; p < 3; ++p) {
                const double f = (fast.*PHASE_ARRAYS[p])(i, j), g = (plain.*PHASE_ARRAYS[p])(i, j);
                double ulps = std::fabs(f - g) / scale;
                if (std::isnan(ulps) || std::isinf(f) != std::isinf(g)) ulps = HUGE_VAL;
                if (ulps > w.ulps || (w.step == 0 && ulps >= w.ulps))
                    w = {ulps, k, i, j, p, f, g};
            }
        }
    return w;
}

// Two copies of a stream: one on the fast step, one on the plain step.
struct Pair {
    Stream fast, plain;
    Pair() { plain->plain = std::make_unique<plain::Terms>(plain->lim); }
    template <class F>
    void both(F&& f) {
        f(*fast);
        f(*plain);
    }
};

// Takes `steps` steps of both copies, `step(rs, k)` each, and checks each
// step against the bound; stops at the first step beyond it. Returns the
// worst difference of all steps.
template <class Step>
Worst agree(Pair& pair, int steps, Step&& step) {
    Worst worst;
    for (int k = 1; k <= steps; ++k) {
        const Snapshot before(*pair.plain);
        pair.both([&](RunState& rs) { step(rs, k); });
        const Worst w = worst_of(*pair.fast, *pair.plain, before, k);
        if (w.ulps > BOUND) {
            ADD_FAILURE() << "the fast step leaves the plain one at " << describe(w);
            return w;
        }
        if (w.ulps > worst.ulps || worst.step == 0) worst = w;
    }
    return worst;
}

// --- the table of cases: flow, boundary option, reactions, solutes

// Unsteady flow from a flow file of two locations, whose values differ, so
// that the areas change along the stream and from set to set.
void write_flow(const std::string& path, int nsolute) {
    std::ofstream f(path);
    auto line = [&](double up, double down) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%13.6f%13.6f\n", up, down);
        f << buf;
    };
    for (int k = 0; k < 6; ++k) {
        line(2e-4 * (1 + k % 2), 3e-4);                    // lateral inflow
        line(0.9 + 0.05 * k, 1.0 + 0.04 * k);              // flow
        line(1.2 * (1.0 + 0.1 * k), 0.9 + 0.02 * k);       // area
        for (int j = 1; j <= nsolute; ++j) line(0.3 * j, 0.2 + 0.1 * k);  // its concentrations
    }
}

struct Case {
    bool unsteady;
    int ibound;
    bool reactive;
    int nsolute;
};

std::string name(const Case& c) {
    std::ostringstream s;
    s << (c.unsteady ? "unsteady" : "steady") << " flow, option " << c.ibound << ", "
      << (c.reactive ? "reactive" : "conservative") << ", " << c.nsolute << " solute(s)";
    return s.str();
}

// The reactive stream of the case, set up as the driver does, with its flow
// file at `flowpath` under unsteady flow.
void make_case(RunState& rs, const Case& c, const std::string& flowpath) {
    static const std::initializer_list<int> solutes[] = {{2}, {1, 3}, {1, 2, 3}};
    testing_stream::make_reactive(rs, solutes[c.nsolute - 1], c.reactive);
    if (c.unsteady) testing_stream::unsteady_flow(rs, flowpath, 0.05);
    rs.IBOUND = static_cast<BoundaryOption>(c.ibound);
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        for (int k = 1; k <= rs.NBOUND; ++k)
            rs.usconc(k, j) = c.ibound == 2 ? rs.usbc(k, j) / rs.QSTART : rs.usbc(k, j);
        rs.uscurrent(j) = rs.usconc(1, j);
    }
    testing_stream::setup(rs);
}

}  // namespace

// 100 steps through the schedule of the changes (dynamic): boundary changes
// at 0.02 and 0.06 hours, under unsteady flow a flow change every 0.05 hours.
TEST(Agreement, FastStepKeepsToThePlainStepInEveryKindOfRun) {
    const support::TempDir dir("tavo-agreement");
    for (bool unsteady : {false, true})
        for (int ibound : {1, 2, 3})
            for (bool reactive : {true, false})
                for (int nsolute : {1, 2, 3}) {
                    const Case c{unsteady, ibound, reactive, nsolute};
                    SCOPED_TRACE(name(c));
                    const std::string flowpath = (dir / "flow.dat").string();
                    write_flow(flowpath, nsolute);
                    Pair pair;
                    pair.both([&](RunState& rs) { make_case(rs, c, flowpath); });
                    ASSERT_EQ(pair.fast->persegment, unsteady);
                    const Worst w = agree(pair, 100, [](RunState& rs, int) { dynamic(rs, rs.NSEG); });
                    EXPECT_LE(w.ulps, BOUND);
                    // the injection has come through
                    EXPECT_GT(pair.plain->conc(pair.plain->NSEG, 1), 0.1);
                }
}

// The coefficients are built block by block: a stream of two whole blocks and
// one more segment, whose reach boundary lies inside a block and whose last
// segment is a block of its own.
TEST(Agreement, AcrossBlocksOfSegments) {
    const int n = 2 * blocks::BLOCK + 1;
    const Reach first{.nseg = n / 2 + 7, .dx = 3.0, .disp = 1.5, .area2 = 0.6, .alpha = 3e-3,
                      .area = 1.2};
    Reach second = testing_stream::lower;
    second.nseg = n - first.nseg;
    for (bool reactive : {true, false}) {
        SCOPED_TRACE(reactive ? "reactive" : "conservative");
        Pair pair;
        pair.both([&](RunState& rs) { testing_stream::make(rs, {1, 2, 3}, reactive, {first, second}); });
        ASSERT_EQ(pair.fast->NSEG, n);
        agree(pair, testing_stream::STEPS_WITH_CHANGES,
              [](RunState& rs, int k) { testing_stream::step_with_changes(rs, k, false); });
    }
}

// A block of segments within one run of equal reaction factors takes them
// as constants: two reaches of their own decay and sorption, the first one
// over two whole blocks, the second beginning inside the third block (the
// factors read row by row there) and filling the fourth (its own constants).
// So under flow changes that make every segment a stretch, whose sorbed-phase
// terms are those of its reach.
TEST(Agreement, AlongLongRunsOfEqualReactions) {
    Reach first = testing_stream::upper, second = testing_stream::lower;
    first.nseg = 2 * blocks::BLOCK + 5;
    second.nseg = 2 * blocks::BLOCK - 5;
    auto own_reactions = [&](RunState& rs, bool reactive) {
        testing_stream::make_reactive(rs, {1, 2, 3}, reactive, {first, second});
        for (int j = 1; j <= rs.NSOLUTE; ++j)
            for (int i = first.nseg + 1; i <= rs.NSEG; ++i)
                for (auto* v : {&rs.lambda, &rs.lambda2, &rs.lamhat, &rs.kd, &rs.rholam})
                    (*v)(i, j) *= 1.5 + 0.1 * j;
        testing_stream::setup(rs);
    };
    for (bool varying : {false, true})
        for (bool reactive : {true, false}) {
            SCOPED_TRACE(std::string(reactive ? "reactive" : "conservative") +
                         (varying ? ", areas varying" : ""));
            Pair pair;
            pair.both([&](RunState& rs) { own_reactions(rs, reactive); });
            EXPECT_EQ(pair.fast->reactend(1), reactive ? first.nseg : pair.fast->NSEG);
            agree(pair, testing_stream::STEPS_WITH_CHANGES, [&](RunState& rs, int k) {
                testing_stream::step_with_changes(rs, k, varying);
            });
            EXPECT_EQ(pair.fast->persegment, varying);
        }
}

// The stretch terms are read once for each stretch of equal terms: a stream
// of short reaches, some of a single segment.
TEST(Agreement, OverShortStretches) {
    // reach k: k segments, the parameters of the upper or the lower reach
    auto r = [](int k) {
        Reach reach = k % 2 ? testing_stream::upper : testing_stream::lower;
        reach.nseg = k;
        reach.alpha *= 1.0 + 0.1 * k;
        return reach;
    };
    for (bool reactive : {true, false}) {
        SCOPED_TRACE(reactive ? "reactive" : "conservative");
        Pair pair;
        pair.both([&](RunState& rs) {
            testing_stream::make(rs, {1, 2, 3}, reactive,
                                 {r(1), r(2), r(3), r(4), r(5), r(6), r(7), r(8)});
        });
        ASSERT_EQ(pair.fast->nstretch, 8);
        agree(pair, testing_stream::STEPS_WITH_CHANGES,
              [](RunState& rs, int k) { testing_stream::step_with_changes(rs, k, false); });
    }
}

// The measure itself: a difference of a few units in the last place passes,
// one beyond the bound fails and names where it lies.
TEST(Agreement, NamesTheWorstDifference) {
    Pair pair;
    pair.both([](RunState& rs) { testing_stream::make(rs, {1, 2}, true); });
    const Snapshot before(*pair.plain);
    pair.fast->conc2(7, 2) = std::nextafter(pair.fast->conc2(7, 2), 1e300);
    EXPECT_LE(worst_of(*pair.fast, *pair.plain, before, 1).ulps, 1.0);
    pair.fast->sorb(12, 2) *= 1.0 + 1e-12;
    const Worst w = worst_of(*pair.fast, *pair.plain, before, 3);
    EXPECT_GT(w.ulps, BOUND);
    EXPECT_EQ(describe(w).substr(0, 41), "step 3, segment 12, solute 2, sorbed: fas");
}
