// The engine's argument checks, changing weights, the step selection of one
// parameter, covariance forms and report.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lsq/fit.hpp"
#include "lsq/nlswc.hpp"
#include "owned_problem.hpp"
#include "support/files.hpp"

namespace {

using support::read_file;

// y = b1 + b2 x + b3 x^2 on ten points, with data a little off the curve.
struct Quadratic {
    std::vector<double> x, y, wt, par, res, stp, scale;
    std::vector<int> ifixed;
    Quadratic() {
        for (int i = 0; i < 10; ++i) {
            x.push_back(i);
            y.push_back(1.0 + 0.5 * i + 0.25 * i * i + 0.1 * std::sin(3.0 * i));
        }
        wt.assign(10, 1.0);
        par = {1.5, 1.0, 0.5};
        res.assign(10, 0.0);
        stp.assign(3, 0.0);
        scale.assign(3, 0.0);
        ifixed.assign(3, 0);
    }
    static void model(const double* b, int, const double* xm, int n, int, int, double* f, double*) {
        for (int i = 0; i < n; ++i) f[i] = b[0] + b[1] * xm[i] + b[2] * xm[i] * xm[i];
    }
    // The same problem for the richer entry point.
    lsq::Problem problem() {
        lsq::Problem p;
        p.y = y.data();
        p.wt = wt.data();
        p.xm = x.data();
        p.n = 10;
        p.m = 1;
        p.ixm = 10;
        p.model = model;
        p.par = par.data();
        p.npar = 3;
        p.ldstak = 100000;
        p.ifixed = ifixed.data();
        p.stp = stp.data();
        p.scale = scale.data();
        return p;
    }
    int call(int n, std::ostream& os, int nprt = 11112, int ivaprx = 1) {
        return lsq::nlswc(y.data(), wt.data(), x.data(), n, 1, 10, model, par.data(), 3, res.data(),
                          100000, ifixed.data(), stp.data(), 0, -1.0, -1.0, scale.data(), 0.0,
                          ivaprx, nprt, os);
    }
};

struct ArgCase {
    const char* name;
    void (*setup)(Quadratic&, int& n);
    const char* expected;
};

const ArgCase arg_cases[] = {
    {"NoParameterEstimated", [](Quadratic& q, int&) { q.ifixed = {1, 2, 1}; },
     "none_estimated.txt"},
    {"FewerObservationsThanParameters", [](Quadratic&, int& n) { n = 2; },
     "too_few_observations.txt"},
    {"NonPositiveScale", [](Quadratic& q, int&) { q.scale = {1.0, 0.0, -2.0}; },
     "scale_not_positive.txt"},
    {"NegativeWeight", [](Quadratic& q, int&) { q.wt[3] = -1.0; }, "negative_weight.txt"},
    {"EveryWeightZero", [](Quadratic& q, int&) { q.wt.assign(10, 0.0); }, "too_few_weights.txt"},
};

class ArgumentCheck : public testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentCheck, ReportsAndLeavesParUnchanged) {
    Quadratic q;
    int n = 10;
    GetParam().setup(q, n);
    const std::vector<double> before = q.par;
    std::ostringstream os;
    EXPECT_EQ(q.call(n, os), 1);
    EXPECT_EQ(q.par, before);
    EXPECT_EQ(os.str(), read_file(std::string(TEST_DATA_DIR "/report/") + GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Engine, ArgumentCheck, testing::ValuesIn(arg_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArgumentCheck, OtherArgumentsAreChecked) {
    Quadratic q;
    lsq::Problem p = q.problem();
    p.m = 0;
    p.ixm = 5;
    p.ldstak = 10;
    q.wt[3] = -1.0;
    const auto errs = lsq::check_arguments(p);
    using K = lsq::ArgumentError::Kind;
    ASSERT_EQ(errs.size(), 4u);
    EXPECT_EQ(errs[0].name, "M     ");
    EXPECT_EQ(errs[1].name, "IXM   ");
    EXPECT_EQ(errs[2].kind, K::NegativeWeights);
    EXPECT_EQ(errs[3].kind, K::BelowNumber);
    EXPECT_EQ(errs[3].need, lsq::ldstak_need(10, 3));
    // The program's own work area covers 20000 observations and ten parameters.
    EXPECT_LE(lsq::ldstak_need(20000, 10), 280466);
}

// Every call sets each weight to 1/predicted^2: the fit converges and its
// statistics use the weights as they stand after the last call.
TEST(ChangingWeights, StatisticsUseTheLastWeights) {
    lsq_test::Problem p;
    for (int i = 0; i < 12; ++i) {
        p.x.push_back(0.5 * i);
        p.y.push_back(3.0 * std::exp(-0.4 * p.x.back()) * (1.0 + 0.02 * std::cos(2.0 * i)));
    }
    p.model = [](const double* b, int, const double* xm, int nn, int, int, double* f, double* w) {
        for (int i = 0; i < nn; ++i) {
            f[i] = b[0] * std::exp(-b[1] * xm[i]);
            w[i] = 1.0 / (f[i] * f[i]);
        }
    };
    p.par = {2.0, 0.3};
    p.mit = 0;  // the engine's own iteration limit
    const lsq::Fit r = p.fit();
    ASSERT_EQ(r.error, 0);
    const std::vector<double>&x = p.x, &y = p.y, &wt = p.wt;
    const int n = static_cast<int>(x.size());
    double rss = 0.0;
    for (int i = 0; i < n; ++i) {
        const double f = r.par[0] * std::exp(-r.par[1] * x[i]);
        EXPECT_DOUBLE_EQ(wt[i], 1.0 / (f * f));  // the array holds the last call's weights
        EXPECT_DOUBLE_EQ(r.weight[i], wt[i]);
        rss += wt[i] * (y[i] - f) * (y[i] - f);
    }
    EXPECT_NEAR(r.rss, rss, 1e-14 * rss);
    EXPECT_NEAR(r.par[0], 3.0, 0.1);
    EXPECT_NEAR(r.par[1], 0.4, 0.02);
}

// The model routine may revise the weights; where it leaves fewer above
// zero than parameters are estimated (here: predicted values so large that
// 1/p^2 underflows to zero), no fit can be made there. At the starting
// values that is the engine's error for too few nonzero weights, with the
// caller's weights put back; at a trial point the step is refused. Never
// an exact fit with a residual sum of squares of zero.
// The weights vanish where b3 lies above `above`.
lsq::ModelRoutine vanishing_model(double above) {
    return [above](const double* b, int, const double* xm, int n, int, int, double* f, double* w) {
        const double k = b[2] > above ? 1e199 : 1.0;
        for (int i = 0; i < n; ++i) {
            f[i] = k * (b[0] + b[1] * xm[i] + b[2] * xm[i] * xm[i]);
            w[i] = 1.0 / (f[i] * f[i]);  // 0 when f^2 overflows
        }
    };
}

TEST(ZeroWeights, RevisedToZeroAtTheStartIsTheEnginesError) {
    Quadratic q;  // starts at b3 = 0.5
    std::ostringstream os;
    const std::vector<double> before = q.par;
    const int error = lsq::nlswc(q.y.data(), q.wt.data(), q.x.data(), 10, 1, 10,
                                 vanishing_model(0.3), q.par.data(), 3, q.res.data(), 100000,
                                 q.ifixed.data(), q.stp.data(), 0, -1.0, -1.0, q.scale.data(), 0.0,
                                 1, 11112, os);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(q.par, before);
    EXPECT_EQ(q.wt, std::vector<double>(10, 1.0));
    EXPECT_EQ(os.str(), read_file(TEST_DATA_DIR "/report/weights_revised_away.txt"));
}

TEST(ZeroWeights, ATrialPointWithoutWeightsIsRefused) {
    lsq_test::Problem p;
    Quadratic q;
    p.x = q.x;
    p.y = q.y;
    p.par = {1.5, 1.0, 0.1};
    // The minimum (b3 near 0.25) lies where the weights vanish.
    p.model = vanishing_model(0.2);
    const lsq::Fit r = p.fit();
    EXPECT_NE(r.stop, lsq::Stop::ExactZero);
    EXPECT_FALSE(r.exact);
    EXPECT_GT(r.rss, 0.0);
    EXPECT_LE(r.par[2], 0.2);
    EXPECT_EQ(r.nnzw, 10);
    EXPECT_GE(r.ndf, 0);
}

// Model values near 1e199, weights small enough that the residual sum of
// squares is finite: the squared differences of the noise table overflow,
// and the noise is measured from the values relative to the base value.
// The fit is that of the same problem at unit size.
TEST(StepSelection, HugeModelValuesMeasureTheirNoise) {
    constexpr double big = 1e199;
    auto fit_at = [](double size, double weight) {
        lsq_test::Problem p;
        Quadratic q;
        p.x = q.x;
        for (double v : q.y) p.y.push_back(size * v);
        p.par = q.par;
        p.model = [size, weight](const double* b, int, const double* xm, int n, int, int,
                                 double* f, double* w) {
            for (int i = 0; i < n; ++i) {
                f[i] = size * (b[0] + b[1] * xm[i] + b[2] * xm[i] * xm[i]);
                w[i] = weight;
            }
        };
        return p.fit();
    };
    const lsq::Fit unit = fit_at(1.0, 1.0), huge = fit_at(big, 1e-300);
    ASSERT_EQ(unit.error, 0);
    ASSERT_EQ(huge.error, 0);
    EXPECT_GE(huge.neta, 13);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(huge.par[j], unit.par[j], 1e-6 * std::abs(unit.par[j]));
}

// One estimated parameter: the noise estimate's line runs along it, and
// when its values are accurate enough (a NETA of 13 or more) they give the
// first try of the step selection without a call of its own; a noisier
// model's selection makes its own tries. Either way the step is chosen by
// the same rule and the fit ends at the minimum.
lsq::Fit noisy_exponential(double noise) {
    lsq_test::Problem p;
    for (int i = 1; i <= 15; ++i) {
        p.x.push_back(0.5 * i);
        p.y.push_back(5.0 * std::exp(-0.3 * p.x.back()) + 0.01 * std::sin(2.0 * i));
    }
    p.model = [noise](const double* b, int, const double* xm, int nn, int, int, double* f,
                      double*) {
        for (int i = 0; i < nn; ++i)
            f[i] = 5.0 * std::exp(-b[0] * xm[i]) * (1.0 + noise * std::sin(1e9 * b[0] + i));
    };
    p.par = {0.2};
    return p.fit();
}

TEST(StepSelection, OneParameterTriesItsStepOnTheNoiseLine) {
    const lsq::Fit exact = noisy_exponential(0.0);
    ASSERT_EQ(exact.error, 0);
    EXPECT_GE(exact.neta, 13);
    EXPECT_EQ(exact.calls_by.step_selection, 5);  // the noise line's calls alone
    const lsq::Fit noisy = noisy_exponential(1e-9);
    ASSERT_EQ(noisy.error, 0);
    EXPECT_LT(noisy.neta, 13);
    EXPECT_GT(noisy.calls_by.step_selection, 5);
    for (const lsq::Fit* r : {&exact, &noisy}) {
        EXPECT_FALSE(r->steps[0].exceeds);
        EXPECT_NEAR(r->par[0], exact.par[0], 1e-6 * exact.par[0]) << "NETA " << r->neta;
    }
    EXPECT_DOUBLE_EQ(exact.steps[0].step, 2.0 * std::sqrt(std::pow(10.0, -exact.neta)));
}

// For a linear model every form of the covariance matrix is s^2 (X'WX)^-1.
TEST(Covariance, AllFormsAgreeForALinearModel) {
    Quadratic q;
    for (int i = 0; i < 10; ++i) q.wt[i] = 1.0 + 0.1 * i;
    Eigen::MatrixXd X(10, 3);
    Eigen::VectorXd yv(10), w(10);
    for (int i = 0; i < 10; ++i) {
        X.row(i) << 1.0, q.x[i], q.x[i] * q.x[i];
        yv(i) = q.y[i];
        w(i) = q.wt[i];
    }
    const Eigen::MatrixXd XtWX = X.transpose() * w.asDiagonal() * X;
    const Eigen::VectorXd b = XtWX.ldlt().solve(X.transpose() * w.asDiagonal() * yv);
    const Eigen::VectorXd e = yv - X * b;
    const double s2 = e.dot(w.asDiagonal() * e) / 7.0;
    const Eigen::MatrixXd exact = s2 * XtWX.inverse();
    for (int form = 1; form <= 6; ++form) {
        lsq::Problem p = q.problem();
        p.ivaprx = form;
        const lsq::Fit r = lsq::fit(p);
        ASSERT_EQ(r.error, 0) << "IVAPRX " << form;
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.par[j], b(j), 1e-7 * (1 + std::abs(b(j))));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(r.cov(i, j), exact(i, j), 1e-5 * std::sqrt(exact(i, i) * exact(j, j)))
                    << "IVAPRX " << form << " (" << i << "," << j << ")";
        EXPECT_EQ(r.ndf, 7);
        EXPECT_NEAR(r.rsd, std::sqrt(s2), 1e-9 * std::sqrt(s2));
    }
}

// Settings out of range take their defaults.
TEST(Settings, DefaultsOutsideTheirRanges) {
    Quadratic q;
    lsq::Problem p = q.problem();
    p.mit = 0;
    p.stopss = 0.5;
    p.stopp = 2.0;
    p.delta = -1.0;
    p.ivaprx = 9;
    const lsq::Fit r = lsq::fit(p);
    EXPECT_EQ(r.mit, 21);
    EXPECT_EQ(r.call_limit, 42);
    EXPECT_EQ(r.stopss, 1e-10);
    EXPECT_NEAR(r.stopp, 1.4894e-8, 1e-12);
    EXPECT_EQ(r.delta, 100.0);
    EXPECT_EQ(r.ivaprx, 1);
    // A negative first IFIXED estimates all; fixed scaling from SCALE and PAR.
    q.ifixed = {-1, 1, 1};
    q.scale = {2.0, 0.5, 0.1};
    const lsq::Fit s = lsq::fit(p);
    EXPECT_EQ(s.npare, 3);
    EXPECT_TRUE(s.fixed_scale);
}

// The report of a normal fit: its sections in order, and a fixed parameter
// shown as such.
TEST(Report, SectionsOfANormalFit) {
    Quadratic q;
    q.ifixed = {0, 0, 1};
    q.par[2] = 0.25;
    std::ostringstream os;
    EXPECT_EQ(q.call(10, os, 22222), 0);
    const std::string s = os.str();
    const char* order[] = {"NONLINEAR LEAST SQUARES ESTIMATION WITH NUMERICALLY APPROXIMATED",
                           "STEP SIZE FOR", "(NETA)", "(NNZW)", "ITERATION NUMBER",
                           "CURRENT PARAMETER VALUES (ONLY UNFIXED PARAMETERS ARE LISTED)",
                           "RESULTS FROM LEAST SQUARES FIT", "VARIANCE-COVARIANCE AND CORRELATION",
                           "ESTIMATES FROM LEAST SQUARES FIT", "RESIDUAL SUM OF SQUARES",
                           "APPROXIMATE CONDITION NUMBER"};
    std::size_t at = 0;
    for (const char* text : order) {
        const std::size_t found = s.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << "\n" << s;
        at = found;
    }
    EXPECT_NE(s.find("\n   3     YES   0.25000000              ---        ---"), std::string::npos);
    EXPECT_NE(s.find("\n BASED ON DEGREES OF FREEDOM       10 -   2 =    8\n"), std::string::npos);
}

// NPRT 0 and a normal end: no report lines at all.
TEST(Report, SilentWithNprtZero) {
    Quadratic q;
    std::ostringstream os;
    EXPECT_EQ(q.call(10, os, 0), 0);
    EXPECT_EQ(os.str(), "");
}

}  // namespace
