// The model routine in two halves (BatchModel): the values of a batch
// served in any order, or computed ahead and never asked for, leave the
// engine's calls, iterations, results and report exactly as the routine
// whole gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "lsq/fit.hpp"
#include "lsq/nlswc.hpp"

namespace {

// A model as a formula of the parameters at one x, and whether each call
// revises the weights to 1/f^2 (where f^2 is not zero).
struct Model {
    double (*f)(const double* b, double x);
    bool revise = false;
};

// Two exponentials; not a number where b2 lies above 2, so that a column of
// the derivatives can fail in the middle of a batch.
double two_exponentials(const double* b, double x) {
    if (b[1] > 2.0) return std::numeric_limits<double>::quiet_NaN();
    return b[0] * std::exp(-b[1] * x) + b[2] * std::exp(-b[3] * x);
}

double decay(const double* b, double x) { return b[0] * std::exp(-b[1] * x); }

void values(const Model& m, const double* b, const std::vector<double>& x, double* f) {
    for (std::size_t i = 0; i < x.size(); ++i) f[i] = m.f(b, x[i]);
}

void revise(const Model& m, int n, const double* f, double* w) {
    if (!m.revise) return;
    for (int i = 0; i < n; ++i)
        if (f[i] * f[i] != 0.0) w[i] = 1.0 / (f[i] * f[i]);
}

struct Case {
    const char* name;
    Model model;
    std::vector<double> start;
    std::vector<int> ifixed;
    int ivaprx;
};

// What one fit did: the parameter vectors of its calls in order, the
// report and the result.
struct FitRun {
    std::vector<std::vector<double>> calls;
    std::string report;
    lsq::Fit fit;
    std::vector<double> par, wt;
    int error = 0;
    int batches = 0, largest = 0;  // batches served and the largest of them
    std::size_t predicted = 0;     // vectors whose values were computed
    std::vector<std::vector<std::vector<double>>> served;  // the vectors of each batch
};

struct Data {
    std::vector<double> x, y;
};

Data observations() {
    Data d;
    for (int i = 0; i < 25; ++i) {
        d.x.push_back(0.4 * i);
        const double b[] = {4.0, 1.3, 1.5, 0.2};
        d.y.push_back(two_exponentials(b, d.x.back()) * (1.0 + 0.01 * std::sin(3.0 * i)));
    }
    return d;
}

// The fit through the routine whole, or with `split` through its two
// halves, with `reverse` each batch's values computed from the last vector
// to the first; `busy`: the halves say they have no spare capacity.
FitRun fit(const Case& c, const Data& d, bool split, bool reverse, bool busy = false) {
    const int n = static_cast<int>(d.x.size()), npar = static_cast<int>(c.start.size());
    FitRun run;
    run.par = c.start;
    run.wt.assign(n, 1.0);
    std::vector<double> res(n), stp(npar, 0.0), scale(npar, 0.0);
    std::ostringstream os;
    const lsq::ModelRoutine whole = [&](const double* b, int, const double*, int nn, int, int,
                                        double* f, double* w) {
        run.calls.emplace_back(b, b + npar);
        values(c.model, b, d.x, f);
        revise(c.model, nn, f, w);
    };
    lsq::BatchModel halves;
    halves.predict = [&](int count, const double* const* par, double* const* predicted) {
        ++run.batches;
        run.largest = std::max(run.largest, count);
        run.predicted += count;
        run.served.emplace_back();
        for (int k = 0; k < count; ++k) run.served.back().emplace_back(par[k], par[k] + npar);
        for (int k = 0; k < count; ++k) {
            const int item = reverse ? count - 1 - k : k;
            values(c.model, par[item], d.x, predicted[item]);
        }
    };
    halves.complete = [&](const double* b, const double* f, double* w) {
        run.calls.emplace_back(b, b + npar);
        revise(c.model, n, f, w);
    };
    if (busy) halves.spare = [] { return false; };
    if (split)
        run.error = lsq::nlswc(d.y.data(), run.wt.data(), d.x.data(), n, 1, n, halves,
                               run.par.data(), npar, res.data(), 100000, c.ifixed.data(),
                               stp.data(), 0, 0.0, -1.0, scale.data(), 0.0, c.ivaprx, 22222, os,
                               &run.fit);
    else
        run.error = lsq::nlswc(d.y.data(), run.wt.data(), d.x.data(), n, 1, n, whole,
                               run.par.data(), npar, res.data(), 100000, c.ifixed.data(),
                               stp.data(), 0, 0.0, -1.0, scale.data(), 0.0, c.ivaprx, 22222, os,
                               &run.fit);
    run.report = os.str();
    return run;
}

const Case cases[] = {
    {"FourParameters", {two_exponentials, false}, {3.0, 1.0, 1.0, 0.3}, {0, 0, 0, 0}, 1},
    {"SecondOrderStatistics", {two_exponentials, false}, {3.0, 1.0, 1.0, 0.3}, {0, 0, 0, 0}, 2},
    {"RevisedWeights", {two_exponentials, true}, {3.0, 1.0, 1.0, 0.3}, {0, 0, 0, 0}, 3},
    {"OneFixed", {two_exponentials, true}, {3.0, 1.0, 1.5, 0.3}, {0, 0, 1, 0}, 1},
    // b2 starts where every step up makes its column not a number: the
    // columns after it are never asked for.
    {"ColumnNotFinite", {two_exponentials, false}, {3.0, 2.0, 1.0, 0.3}, {0, 0, 0, 0}, 1},
    {"OneParameterOnTheNoiseLine", {decay, true}, {3.0, 0.3}, {1, 0}, 1},
};

class Batch : public ::testing::TestWithParam<Case> {};

TEST_P(Batch, ReverseOrderGivesTheSameCallsIterationsAndResults) {
    const Data d = observations();
    const FitRun whole = fit(GetParam(), d, false, false);
    for (bool reverse : {false, true}) {
        const FitRun split = fit(GetParam(), d, true, reverse);
        EXPECT_GT(split.largest, 1) << "no batch of more than one vector";
        if (std::string(GetParam().name) == "ColumnNotFinite") {
            EXPECT_GT(split.predicted, split.calls.size()) << "every vector computed ahead was asked for";
        }
        EXPECT_EQ(whole.error, split.error);
        EXPECT_EQ(whole.calls, split.calls);  // every call, in order, bit for bit
        EXPECT_EQ(whole.par, split.par);
        EXPECT_EQ(whole.wt, split.wt);
        EXPECT_EQ(whole.report, split.report);
        ASSERT_EQ(whole.fit.trace.size(), split.fit.trace.size());
        for (std::size_t k = 0; k < whole.fit.trace.size(); ++k) {
            EXPECT_EQ(whole.fit.trace[k].par, split.fit.trace[k].par) << k;
            EXPECT_EQ(whole.fit.trace[k].rss, split.fit.trace[k].rss) << k;
            EXPECT_EQ(whole.fit.trace[k].total_calls, split.fit.trace[k].total_calls) << k;
        }
        EXPECT_EQ(whole.fit.rss, split.fit.rss);
        EXPECT_EQ(whole.fit.sd_par, split.fit.sd_par);
        EXPECT_EQ(whole.fit.total_calls, split.fit.total_calls);
        EXPECT_EQ(whole.fit.calls_by.derivatives, split.fit.calls_by.derivatives);
        EXPECT_EQ(whole.fit.calls_by.step_selection, split.fit.calls_by.step_selection);
        EXPECT_EQ(whole.fit.calls_by.statistics, split.fit.calls_by.statistics);
    }
}

// The point an accepted step reaches is computed in one batch with the
// points of the derivatives there, so that the iteration after it does not
// wait for a batch of its own; the last iteration's point may be that of
// the final Newton step, which needs no derivatives.
TEST_P(Batch, AStepsTrialPointComesWithItsDerivativePoints) {
    const Case& c = GetParam();
    if (std::count(c.ifixed.begin(), c.ifixed.end(), 0) != static_cast<long>(c.ifixed.size()))
        GTEST_SKIP() << "the trace holds the estimated parameters alone";
    const FitRun split = fit(c, observations(), true, false);
    if (split.fit.trace.size() < 2) GTEST_SKIP() << "no iteration before the last";
    for (std::size_t k = 0; k + 1 < split.fit.trace.size(); ++k) {
        const std::vector<double>& reached = split.fit.trace[k].par;
        const auto batch = std::find_if(split.served.begin(), split.served.end(), [&](const auto& b) {
            return std::find(b.begin(), b.end(), reached) != b.end();
        });
        ASSERT_NE(batch, split.served.end()) << k;
        EXPECT_GT(batch->size(), 1u) << "iteration " << k + 1 << ": its point computed alone";
    }
}

// Without spare capacity the trial points come alone, and nothing else changes.
TEST_P(Batch, NoSpareCapacityNoGuessesTheSameFit) {
    const Data d = observations();
    const FitRun whole = fit(GetParam(), d, false, false);
    const FitRun busy = fit(GetParam(), d, true, false, true);
    EXPECT_EQ(whole.calls, busy.calls);
    EXPECT_EQ(whole.report, busy.report);
    EXPECT_EQ(whole.par, busy.par);
    const lsq::Calls& by = busy.fit.calls_by;
    // ColumnNotFinite: its failing column leaves the columns after it uncalled.
    if (std::string(GetParam().name) != "ColumnNotFinite") {
        EXPECT_EQ(static_cast<std::size_t>(by.total()), busy.predicted) << "a value computed on a guess";
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, Batch, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
