#pragma once
// Engine results made by hand for the report tests: every value the report
// prints is set here, so the report's lines can be compared with the same
// numbers written through the same layouts by a Fortran compiler. The
// per-observation values come from exact arithmetic on small integers, and
// the rest are the values of real fits rounded to the digits shown.
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "lsq/fit.hpp"

namespace report_cases {

constexpr double NC = std::numeric_limits<double>::quiet_NaN();

// The arguments the report reads, with storage, and the result to report.
struct Record {
    std::vector<double> xm, y, par0;
    int npar = 3;
    lsq::Fit fit;

    lsq::Problem problem() const {
        lsq::Problem p;
        p.y = y.data();
        p.xm = xm.data();
        p.n = static_cast<int>(y.size());
        p.m = 1;
        p.ixm = p.n;
        p.par = par0.data();
        p.npar = npar;
        return p;
    }
};

inline lsq::StepSize step(int index, double start, double scale, double st, int failures,
                          bool exceeds, bool curvature, std::vector<int> rows = {}) {
    lsq::StepSize s;
    s.index = index;
    s.start = start;
    s.scale = scale;
    s.step = st;
    s.failures = failures;
    s.exceeds = exceeds;
    s.curvature = curvature;
    s.rows = std::move(rows);
    return s;
}

inline lsq::Iteration iteration(int number, int calls, double rsd, double rss, double rel_rss,
                                double forecast, bool fchk, double rel_par, bool pchk,
                                std::vector<double> par) {
    lsq::Iteration it;
    it.number = number;
    it.calls = calls;
    it.rsd = rsd;
    it.rss = rss;
    it.rel_rss = rel_rss;
    it.forecast = forecast;
    it.forecast_checked = fchk;
    it.rel_par = rel_par;
    it.par_checked = pchk;
    it.par = std::move(par);
    return it;
}

// n observations of a decaying curve: predicted 3 / (1 + (i-1)/4), residual
// 0.002 k with k = mod(7i, 11) - 5, standardized residual `srscale` k.
inline void observations(Record& rec, int n, double srscale) {
    lsq::Fit& f = rec.fit;
    for (int i = 1; i <= n; ++i) {
        const int k = (7 * i) % 11 - 5;
        const double pred = 3.0 / (1.0 + 0.25 * (i - 1));
        const double res = 0.002 * k;
        rec.xm.push_back(0.5 * (i - 1));
        rec.y.push_back(pred + res);
        f.predicted.push_back(pred);
        f.residual.push_back(res);
        f.weight.push_back(1.0);
        f.sd_pred.push_back(0.001 + 0.0001 * i);
        f.sd_res.push_back(0.005);
        f.std_res.push_back(srscale * k);
    }
    f.nnzw = n;
}

// Settings as a default call uses them.
inline void defaults(lsq::Fit& f) {
    f.mit = 21;
    f.call_limit = 42;
    f.stopss = 1e-10;
    f.stopp = 1.4894e-8;
    f.delta = 100.0;
    f.ivaprx = 1;
    f.neta = 15;
    f.exempt_fraction = 0.1;
}

// Twelve observations, parameters 1 and 2 of three estimated, six
// iterations to convergence of the residual sum of squares; observation 5
// has weight zero.
inline Record exp12() {
    Record rec;
    rec.npar = 3;
    rec.par0 = {2.0, 0.3, 7.0};
    observations(rec, 12, 0.3);
    lsq::Fit& f = rec.fit;
    defaults(f);
    f.weight[4] = 0.0;
    f.std_res[4] = NC;
    f.nnzw = 11;
    f.exempt = 1;
    f.estimated = {1, 2};
    f.npare = 2;
    f.par = {3.0042263, 0.40085831, 7.0};
    f.steps = {step(1, 2.0, 0.0, 6.3245553e-8, 0, false, false),
               step(2, 0.3, 0.0, 6.3245553e-8, 1, false, false)};
    f.stop = lsq::Stop::RssConvergence;
    f.calls = 7;
    f.trace = {
        iteration(1, 2, 0.06405, 0.04102, 0.9802, 0.9871, true, 0.1969, true, {2.980902, 0.4242762}),
        iteration(2, 3, 0.008313, 6.911e-4, 0.9832, 0.1086, true, 0.02774, true, {3.002823, 0.3995477}),
        iteration(3, 4, 0.007849, 6.160e-4, 0.1086, 6.365e-7, true, 0.001584, true, {3.004221, 0.4008551}),
        iteration(4, 5, 0.007849, 6.160e-4, 6.368e-7, 1.892e-10, true, 3.905e-6, false, {3.004226, 0.4008583}),
        iteration(5, 6, 0.007849, 6.160e-4, 1.5e-10, 2.5e-11, false, 1.2e-9, true, {3.0042262, 0.40085830}),
        iteration(6, 7, 0.007849, 6.160e-4, 2.0e-11, 1.0e-13, true, 1.1e-10, true, {3.0042263, 0.40085831}),
    };
    f.rss_start = 2.074;
    f.rsd_start = 0.4554;
    f.rss = 6.160063e-4;
    f.rsd = 0.007848607;
    f.ndf = 9;
    f.ss_about_mean = 7.5;
    f.condition = 2.191102;
    f.covariance_ok = true;
    f.cov.resize(2, 2);
    f.cov << 3.594152e-5, 5.324179e-6, 5.324179e-6, 1.837064e-6;
    f.sd_par = {5.9951250e-3, 1.3553834e-3};
    f.ratio = {501.1, 295.8};
    f.lower = {2.9908684, 0.39783833};
    f.upper = {3.0175843, 0.40387829};
    return rec;
}

// Fifty observations, eight of ten parameters estimated (3 and 9 fixed),
// fixed scaling; parameter 4 has more failures than exemptions, listed
// over two lines; three iterations to parameter convergence.
inline Record wide50() {
    Record rec;
    rec.npar = 10;
    rec.par0 = {1.0, 2.0, 0.5, 0.25, 4.0, 0.125, 8.0, 1.5, 3.0, 0.75};
    observations(rec, 50, 0.5);
    lsq::Fit& f = rec.fit;
    defaults(f);
    f.fixed_scale = true;
    f.ivaprx = 2;
    f.exempt = 5;
    f.estimated = {1, 2, 4, 5, 6, 7, 8, 10};
    f.npare = 8;
    f.par = {1.1, 2.2, 0.5, 0.33, 4.4, 0.15, 8.8, 1.6, 3.0, 0.8};
    for (int k = 0; k < 8; ++k) {
        const int i = f.estimated[k];
        f.steps.push_back(step(i, rec.par0[i - 1], 10.0 * i, 1e-7 * i, 0, false, false));
    }
    f.steps[2] = step(4, 0.25, 40.0, 4.0e-7, 8, true, true, {3, 7, 11, 19, 23, 31, 42, 50});
    f.steps[4].failures = 2;
    f.stop = lsq::Stop::ParameterConvergence;
    f.calls = 4;
    const std::vector<double> p1 = {1.05, 2.1, 0.3, 4.2, 0.14, 8.4, 1.55, 0.78};
    const std::vector<double> p3 = {1.1, 2.2, 0.33, 4.4, 0.15, 8.8, 1.6, 0.8};
    f.trace = {iteration(1, 2, 0.5, 10.5, 0.5, 0.4, true, 0.1, true, p1),
               iteration(2, 3, 0.25, 2.625, 0.75, 0.01, true, 0.01, true, p3),
               iteration(3, 4, 0.24, 2.4192, 0.078, 1e-5, true, 1e-9, true, p3)};
    f.rss_start = 42.0;
    f.rsd_start = 1.0;
    f.rss = 2.4192;
    f.rsd = 0.24;
    f.ndf = 42;
    f.ss_about_mean = 30.0;
    f.condition = 123.25;
    f.covariance_ok = true;
    f.cov.resize(8, 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) f.cov(i, j) = i == j ? 0.01 * (i + 1) : 0.001 * (i + j + 2);
    for (int k = 0; k < 8; ++k) {
        const double est = f.par[f.estimated[k] - 1];
        f.sd_par.push_back(0.1 * (k + 1));
        f.ratio.push_back(est / (0.1 * (k + 1)));
        f.lower.push_back(est - 0.2 * (k + 1));
        f.upper.push_back(est + 0.2 * (k + 1));
    }
    return rec;
}

// The iteration limit (5) reached.
inline Record iteration_limit() {
    Record rec = exp12();
    lsq::Fit& f = rec.fit;
    f.mit = 5;
    f.call_limit = 10;
    f.trace.resize(5);
    f.stop = lsq::Stop::IterationLimit;
    f.error = 6;
    f.par = {3.0042262, 0.40085830, 7.0};
    return rec;
}

// Two observations and two estimated parameters: no degrees of freedom.
inline Record no_freedom() {
    Record rec;
    rec.npar = 2;
    rec.par0 = {1.0, 1.0};
    observations(rec, 2, 0.0);
    lsq::Fit& f = rec.fit;
    defaults(f);
    f.estimated = {1, 2};
    f.npare = 2;
    f.par = {3.0, -1.5};
    f.stop = lsq::Stop::ExactZero;
    f.trace = {iteration(1, 2, 0.0, 0.0, 1.0, 0.0, true, 0.5, true, {3.0, -1.5})};
    f.rss = 0.0;
    f.rsd = 0.0;
    f.ndf = 0;
    f.exact = true;
    f.condition = 3.5;
    return rec;
}

// An exact fit with degrees of freedom left.
inline Record exact() {
    Record rec = no_freedom();
    observations(rec, 3, 0.0);
    rec.xm.erase(rec.xm.begin(), rec.xm.begin() + 2);
    rec.y.erase(rec.y.begin(), rec.y.begin() + 2);
    lsq::Fit& f = rec.fit;
    for (auto* v : {&f.predicted, &f.residual, &f.weight, &f.sd_pred, &f.sd_res, &f.std_res})
        v->erase(v->begin(), v->begin() + 2);
    f.nnzw = 3;
    f.ndf = 1;
    return rec;
}

// Standardized residuals not computable for rows 3 and 8 (error code 4),
// with a residual sum of squares above the sum of squares about the mean.
inline Record nc_rows() {
    Record rec = exp12();
    lsq::Fit& f = rec.fit;
    f.error = 4;
    f.weight[4] = 1.0;
    f.std_res[4] = 0.3;
    f.nnzw = 12;
    f.ndf = 10;
    f.std_res[2] = NC;
    f.std_res[7] = NC;
    f.ss_about_mean = 5e-4;
    f.ivaprx = 3;
    return rec;
}

// No standardized residual computable: error code 4, row 5 weighted zero.
inline Record no_std_res() {
    Record rec = exp12();
    lsq::Fit& f = rec.fit;
    f.error = 4;
    for (double& v : f.std_res) v = NC;
    f.ivaprx = 4;
    return rec;
}

// A zero and a negative variance among three estimated parameters.
inline Record nonpositive() {
    Record rec = exp12();
    rec.npar = 3;
    lsq::Fit& f = rec.fit;
    f.estimated = {1, 2, 3};
    f.npare = 3;
    f.ndf = 8;
    f.ivaprx = 5;
    f.cov.resize(3, 3);
    f.cov << 2.5e-3, 1.25e-4, -3.0e-5,
             1.25e-4, 0.0, 6.0e-6,
             -3.0e-5, 6.0e-6, -1.5e-7;
    f.sd_par = {0.05, 0.0, 0.0};
    f.ratio = {60.08, 0.0, 0.0};
    f.lower = {2.9, 0.40085831, 7.0};
    f.upper = {3.1, 0.40085831, 7.0};
    return rec;
}

// Singular convergence after two iterations.
inline Record singular() {
    Record rec = exp12();
    lsq::Fit& f = rec.fit;
    f.trace.resize(2);
    f.stop = lsq::Stop::Singular;
    f.error = 3;
    return rec;
}

// The residual sum of squares not computable at the starting values.
inline Record initial_overflow() {
    Record rec = exp12();
    lsq::Fit& f = rec.fit;
    f.trace.clear();
    f.steps.clear();
    f.stop = lsq::Stop::InitialRssOverflow;
    f.error = 2;
    f.par = {2.0, 0.3, 7.0};
    f.calls = 1;
    f.rss = f.rsd = std::numeric_limits<double>::infinity();
    return rec;
}

// The derivatives failing after the second iteration (error code 1).
inline Record derivative_failed() {
    Record rec = exp12();
    lsq::Fit& f = rec.fit;
    f.trace.resize(2);
    f.stop = lsq::Stop::DerivativeFailed;
    f.error = 1;
    return rec;
}

// Crowded plots: rows 1 to 12 share one predicted value and one
// standardized residual (a cell of ten or more), and row 21 lies far
// outside the scale.
inline Record crowded() {
    Record rec = wide50();
    lsq::Fit& f = rec.fit;
    for (int i = 0; i < 12; ++i) {
        f.predicted[i] = 1.0;
        f.std_res[i] = 0.1;
    }
    f.std_res[20] = -12.0;
    return rec;
}

struct Case {
    const char* name;  // also the name of the expected file, NAME.txt
    int nprt;
    Record (*make)();
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

inline const Case cases[] = {
    {"normal_22222", 22222, exp12},
    {"brief_11111", 11111, exp12},
    {"wide_12102", 12102, wide50},
    {"step_sizes_only_00000", 0, wide50},
    {"iteration_limit_02002", 2002, iteration_limit},
    {"no_freedom_00001", 1, no_freedom},
    {"exact_01001", 1001, exact},
    {"nc_rows_00111", 111, nc_rows},
    {"no_std_res_00010", 10, no_std_res},
    {"nonpositive_00002", 2, nonpositive},
    {"singular_00001", 1, singular},
    {"initial_overflow_01001", 1001, initial_overflow},
    {"derivative_failed_01001", 1001, derivative_failed},
    {"crowded_00010", 10, crowded},
};

}  // namespace report_cases
