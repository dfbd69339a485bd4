// The engine's convergence tests: success only at a minimum, also for
// parameters of widely different scales from far starts, a success for a
// fit whose residuals end at the rounding level of the observations or
// within the noise of the model, a fit that passes the forecast test
// ending one Newton step beyond it, and false convergence where the model
// jumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <vector>

#include "lsq/fit.hpp"
#include "owned_problem.hpp"

namespace {

using lsq_test::Problem;

void two_exponentials(const double* b, int, const double* xm, int n, int, int, double* f, double*) {
    for (int i = 0; i < n; ++i) f[i] = b[0] * std::exp(-b[1] * xm[i]) + b[2] * std::exp(-b[3] * xm[i]);
}

// A slow and a fast decay, 40 e^(-0.05 x) + 8 e^(-0.9 x), with a little
// scatter, on x = 0.5 to 30.
Problem exponential_sum(std::vector<double> start) {
    Problem p;
    for (int i = 1; i <= 60; ++i) {
        p.x.push_back(0.5 * i);
        p.y.push_back(40.0 * std::exp(-0.05 * p.x.back()) + 8.0 * std::exp(-0.9 * p.x.back()) +
                      0.05 * std::sin(1.7 * i));
    }
    p.par = std::move(start);
    p.model = two_exponentials;
    return p;
}

// Far starts: the fast rate 30 or 50 times its value, where its derivative
// column is smaller than the others by six to ten orders of magnitude and
// grows by as much on the way; amplitudes off by factors of 2 to 25.
class FarStart : public testing::TestWithParam<std::vector<double>> {};

TEST_P(FarStart, ExponentialSumEndsAtTheMinimum) {
    Problem near = exponential_sum({40.0, 0.05, 8.0, 0.9});
    near.stopss = 1e-14;
    const lsq::Fit best = near.fit();
    ASSERT_EQ(best.error, 0);

    Problem p = exponential_sum(GetParam());
    const lsq::Fit r = p.fit();
    EXPECT_EQ(r.error, 0);
    EXPECT_LE(r.rss, best.rss * (1.0 + 1e-8)) << "stopped above the minimum";
    EXPECT_EQ(r.calls_by.total(), r.total_calls);
    EXPECT_EQ(r.calls_by.iteration, r.calls);
    // At the default STOPSS the gradient is of the order of the square root
    // of 1e-10 times the curvature; a point a few percent above the minimum
    // shows 0.1 or more.
    EXPECT_LE(p.relative_gradient(r.par), 1e-2);
    // The two terms may come out in either order.
    const bool swapped = r.par[1] > r.par[3];
    for (int j = 0; j < 4; ++j) {
        const double want = best.par[swapped ? (j + 2) % 4 : j];
        EXPECT_NEAR(r.par[j], want, 1e-4 * std::abs(want)) << "b" << j + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, FarStart,
                         testing::Values(std::vector<double>{100.0, 0.001, 1.0, 30.0},
                                         std::vector<double>{100.0, 0.01, 1.0, 30.0},
                                         std::vector<double>{1000.0, 0.001, 1.0, 30.0},
                                         std::vector<double>{100.0, 0.001, 0.1, 50.0},
                                         std::vector<double>{1.0, 10.0, 1.0, 40.0}));

void saturation(const double* b, int, const double* xm, int n, int, int, double* f, double*) {
    for (int i = 0; i < n; ++i) f[i] = b[0] * (1.0 - std::exp(-b[1] * xm[i]));
}

// Observations on the curve itself: the residuals end at the rounding level,
// which is a success (not false convergence), with the parameters exact.
TEST(ZeroResidual, EndsAsASuccess) {
    for (const std::vector<double>& start : {std::vector<double>{500.0, 1e-4},
                                             std::vector<double>{250.0, 5e-4}}) {
        Problem p;
        for (int i = 0; i < 14; ++i) {
            p.x.push_back(77.6 + 50.0 * i);
            p.y.push_back(238.94212918 * (1.0 - std::exp(-5.5015643181e-4 * p.x.back())));
        }
        p.par = start;
        p.model = saturation;
        const lsq::Fit r = p.fit();
        EXPECT_EQ(r.error, 0) << "start " << start[0];
        EXPECT_TRUE(r.stop == lsq::Stop::AbsoluteConvergence || r.stop == lsq::Stop::ExactZero ||
                    r.stop == lsq::Stop::RssConvergence)
            << static_cast<int>(r.stop);
        EXPECT_NEAR(r.par[0], 238.94212918, 1e-8 * 238.9);
        EXPECT_NEAR(r.par[1], 5.5015643181e-4, 1e-8 * 5.5e-4);
        EXPECT_TRUE(r.exact);
    }
}

// The exponential sum without scatter from a far start: it ends at the
// curve itself, to the rounding of its values.
TEST(ZeroResidual, ExponentialSumFromAFarStart) {
    Problem p = exponential_sum({100.0, 0.01, 1.0, 30.0});
    for (std::size_t i = 0; i < p.x.size(); ++i)
        p.y[i] = 40.0 * std::exp(-0.05 * p.x[i]) + 8.0 * std::exp(-0.9 * p.x[i]);
    const lsq::Fit r = p.fit();
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.exact) << "RSS " << r.rss;
    const double want[] = {40.0, 0.05, 8.0, 0.9};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(r.par[j], want[j], 1e-8 * want[j]) << "b" << j + 1;
}

// A decay whose values carry a deterministic noise of 1e-10 of themselves,
// as a simulation's do, fitted to observations printed to 7 significant
// digits: the residuals end at the rounding of the observations, about
// 1e-7, where the noise of the model values moves the RSS by more than any
// step could still reduce it.
void noisy_decay(const double* b, int, const double* xm, int n, int, int, double* f, double*) {
    for (int i = 0; i < n; ++i)
        f[i] = b[0] * std::exp(-b[1] * xm[i]) * (1.0 + 1e-10 * std::sin(1e9 * (b[0] + b[1]) + i));
}

double seven_digits(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6e", v);
    return std::strtod(text, nullptr);
}

// The precision of the model, not the machine's, is the floor of the RSS:
// a success at the true values, not false convergence.
TEST(PrintedObservations, EndAtTheTrueValuesAsASuccess) {
    for (const std::vector<double>& start : {std::vector<double>{2.0, 0.1},
                                             std::vector<double>{9.0, 0.6}}) {
        Problem p;
        for (int i = 1; i <= 40; ++i) {
            p.x.push_back(0.25 * i);
            p.y.push_back(seven_digits(5.0 * std::exp(-0.3 * p.x.back())));
        }
        p.par = start;
        p.model = noisy_decay;
        p.mit = 0;  // the engine's own limits
        const lsq::Fit r = p.fit();
        EXPECT_EQ(r.error, 0) << "start " << start[0];
        EXPECT_NE(r.stop, lsq::Stop::False);
        EXPECT_NEAR(r.par[0], 5.0, 1e-6 * 5.0);
        EXPECT_NEAR(r.par[1], 0.3, 1e-6 * 0.3);
        EXPECT_FALSE(r.exact);  // above the machine's rounding: statistics are computed
        EXPECT_TRUE(r.covariance_ok);
    }
}

// The exponential sum with a larger scatter, so that a Newton step within
// STOPSS still moves the parameters by more than STOPP.
Problem scattered_sum(std::vector<double> start) {
    Problem p = exponential_sum(std::move(start));
    for (std::size_t i = 0; i < p.y.size(); ++i) p.y[i] += 0.45 * std::sin(1.7 * (i + 1));
    return p;
}

// A fit that passes the forecast test takes that Newton step: the RSS ends
// far closer to its minimum than the forecast that passed, which alone
// would leave it as much above the minimum.
TEST(RssConvergence, EndsOneNewtonStepBeyondTheTest) {
    Problem tight = scattered_sum({40.0, 0.05, 8.0, 0.9});
    tight.stopss = 1e-14;
    const lsq::Fit best = tight.fit();
    ASSERT_EQ(best.error, 0);
    for (const std::vector<double>& start : {std::vector<double>{40.0, 0.05, 8.0, 0.9},
                                             std::vector<double>{30.0, 0.07, 5.0, 1.2},
                                             std::vector<double>{50.0, 0.04, 12.0, 0.6}}) {
        const lsq::Fit r = scattered_sum(start).fit();
        ASSERT_EQ(r.stop, lsq::Stop::RssConvergence) << "start " << start[0];
        const double passed = r.trace.back().forecast;
        EXPECT_GT(passed, 1e-13) << "start " << start[0];  // far above the rounding of the RSS
        EXPECT_LE(r.rss - best.rss, 1e-2 * passed * best.rss) << "start " << start[0];
    }
}

// A model with a jump where the RSS is least: no step reduces it and the
// model's forecast stays far above its noise, so false convergence stays.
void jump(const double* b, int, const double* xm, int n, int, int, double* f, double*) {
    for (int i = 0; i < n; ++i) f[i] = b[0] * xm[i] + (b[0] >= 2.0 ? 0.5 : 0.0);
}

TEST(Discontinuous, StaysFalseConvergence) {
    Problem p;
    for (int i = 1; i <= 20; ++i) {
        p.x.push_back(0.1 * i);
        p.y.push_back(2.0 * p.x.back() + 0.25);
    }
    p.par = {1.5};
    p.model = jump;
    const lsq::Fit r = p.fit();
    EXPECT_EQ(r.error, 5);
    EXPECT_EQ(r.stop, lsq::Stop::False);
}

}  // namespace


// A parameter the model ignores: its derivative column is zero. The fit of
// the others reaches their minimum, where the Jacobian is singular; the
// engine says so (singular convergence), not that it failed to converge.
void decay_and_ignored(const double* b, int, const double* xm, int n, int, int, double* f, double*) {
    for (int i = 0; i < n; ++i) f[i] = b[0] * std::exp(-b[1] * xm[i]);
}

Problem decay_with_ignored_parameter() {
    Problem p;
    for (int i = 1; i <= 30; ++i) {
        p.x.push_back(0.5 * i);
        p.y.push_back(10.0 * std::exp(-0.3 * p.x.back()) + 0.02 * std::sin(2.3 * i));
    }
    p.par = {7.0, 0.5, 3.0};
    p.model = decay_and_ignored;
    return p;
}

TEST(ZeroColumn, EndsSingularNotFalse) {
    Problem p = decay_with_ignored_parameter();
    const lsq::Fit r = p.fit();
    EXPECT_EQ(r.error, 3);
    EXPECT_EQ(r.stop, lsq::Stop::Singular);
    EXPECT_EQ(r.par[2], 3.0);
    Problem two = decay_with_ignored_parameter();
    two.par = {7.0, 0.5};
    const lsq::Fit ref = two.fit();
    ASSERT_EQ(ref.error, 0);
    EXPECT_NEAR(r.par[0], ref.par[0], 1e-6 * ref.par[0]);
    EXPECT_NEAR(r.par[1], ref.par[1], 1e-6 * ref.par[1]);
}

// Asked to, the engine holds that parameter at its starting value and fits
// the others as if it had never been estimated, with their statistics.
TEST(ZeroColumn, HeldWhenAskedAndTheOthersFittedWithStatistics) {
    Problem p = decay_with_ignored_parameter();
    p.hold = true;
    const lsq::Fit r = p.fit();
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.held, std::vector<int>{3});
    EXPECT_EQ(r.estimated, (std::vector<int>{1, 2}));
    EXPECT_EQ(r.par[2], 3.0);
    Problem two = decay_with_ignored_parameter();
    two.par = {7.0, 0.5};
    const lsq::Fit ref = two.fit();
    ASSERT_EQ(ref.error, 0);
    ASSERT_TRUE(r.covariance_ok);
    EXPECT_EQ(r.ndf, ref.ndf);
    for (int j = 0; j < 2; ++j) {
        EXPECT_NEAR(r.par[j], ref.par[j], 1e-6 * ref.par[j]);
        EXPECT_NEAR(r.sd_par[j], ref.sd_par[j], 1e-3 * ref.sd_par[j]);
    }
}
