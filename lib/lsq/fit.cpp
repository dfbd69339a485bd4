#include "lsq/fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lsq/detail/derivatives.hpp"
#include "lsq/detail/evaluator.hpp"
#include "lsq/detail/statistics.hpp"
#include "lsq/detail/trust.hpp"

namespace lsq {

namespace {

using detail::Evaluator;
using detail::Point;
using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double inf = std::numeric_limits<double>::infinity();
// Steps shorter than this (relative) can no longer be told apart.
constexpr double xftol = 100.0 * eps;
// The adaptive scale may fall by this factor per iteration.
constexpr double dfac = 0.6;
// A trial step is accepted when its actual reduction is at least this part
// of the forecast one.
constexpr double accept_part = 1e-4;
// A step whose actual reduction is above this part of the forecast one was
// forecast well (to within 20 percent).
constexpr double well_forecast = 0.8;
// Central differences once the forecast is within this many times STOPSS:
// one or two steps from the end, where the forward differences' error
// could decide which point passes the test.
constexpr double near_stopss = 100.0;

// The settings as the engine uses them, with the defaults of the call form.
void settings(const Problem& p, Fit& out) {
    out.mit = p.mit <= 0 ? 21 : p.mit;
    out.call_limit = 2 * out.mit;
    out.stopss = (p.stopss >= eps && p.stopss <= 0.1) ? p.stopss : 1e-10;
    out.stopp = (p.stopp >= 0.0 && p.stopp <= 1.0) ? p.stopp : std::sqrt(0.999 * eps);
    out.delta = p.delta <= 0.0 ? 100.0 : p.delta;
    out.ivaprx = (p.ivaprx >= 1 && p.ivaprx <= 6) ? p.ivaprx : 1;
    out.fixed_scale = p.scale != nullptr && p.scale[0] > 0.0;
}

std::vector<int> estimated(const Problem& p) {
    std::vector<int> est;
    for (int i = 0; i < p.npar; ++i)
        if (p.ifixed == nullptr || p.ifixed[0] < 0 || p.ifixed[i] == 0) est.push_back(i + 1);
    return est;
}

// Scaled relative change of the parameters between x and xs.
double reldx(const VectorXd& d, const VectorXd& x, const VectorXd& xs) {
    double num = 0.0, den = 0.0;
    for (int j = 0; j < x.size(); ++j) {
        num = std::max(num, d(j) * std::abs(xs(j) - x(j)));
        den = std::max(den, d(j) * (std::abs(x(j)) + std::abs(xs(j))));
    }
    return den > 0.0 ? num / den : num;
}

double rsd_of(double rss, int ndf) { return ndf > 0 ? std::sqrt(rss / ndf) : std::sqrt(rss); }

Error error_of(Stop s) {
    switch (s) {
        case Stop::ParameterConvergence:
        case Stop::RssConvergence:
        case Stop::BothConvergence:
        case Stop::AbsoluteConvergence:
        case Stop::ExactZero: return Converged;
        case Stop::InitialRssOverflow: return StartNotComputed;
        case Stop::Singular: return SingularConvergence;
        case Stop::False: return FalseConvergence;
        case Stop::IterationLimit:
        case Stop::CallLimit: return LimitReached;
        default: return ArgumentsRejected;
    }
}

// The two quadratic models of r'r/2 at one point, in scaled variables.
struct Models {
    VectorXd g;          // gradient J'r (unscaled)
    MatrixXd JtJ;        // J'J (unscaled)
    QuadModel gn, aug;   // scaled: Gauss-Newton and augmented (J'J + S)
};

Models build_models(const Point& pt, const MatrixXd& S, const VectorXd& d) {
    Models m;
    m.g = pt.J.transpose() * pt.r;
    m.JtJ = pt.J.transpose() * pt.J;
    const VectorXd dinv = d.cwiseInverse();
    m.gn = gauss_newton_model(pt.J * dinv.asDiagonal(), pt.r);
    const MatrixXd Hs = dinv.asDiagonal() * (m.JtJ + S) * dinv.asDiagonal();
    m.aug = quad_model(Hs, dinv.asDiagonal() * m.g);
    return m;
}

// Which differences the derivatives are computed with, and why. Forward
// ones cost half the calls of central ones; central ones are used where the
// forward ones' error could decide the outcome.
enum class Differences {
    Forward,     // the iteration's own
    Stalled,     // central, for a step that stalled with forward ones, until it moves on
    Near,        // central, the solution being near
    Confirming,  // near, but forward ones at this point, to confirm an expected convergence
};

// Whether the derivatives are central ones in this mode.
bool central(Differences mode) { return mode == Differences::Stalled || mode == Differences::Near; }

bool near(Differences mode) { return mode == Differences::Near || mode == Differences::Confirming; }

// The state of the iteration between its steps.
struct Iterate {
    Iterate(Evaluator& e, Fit& o) : ev(e), out(o) {}
    Evaluator& ev;
    Fit& out;
    Point pt;
    VectorXd d, d0;     // scale: current and at the start
    double kappa = 0;   // adaptive scale per unit of column norm
    VectorXd hrel;      // relative forward-difference steps, chosen once
    MatrixXd S;         // secant approximation of the second-order part
    bool augmented = false;
    Differences mode = Differences::Forward;
    double radius = 0;
    double last_step = 0;  // scaled length of the last accepted step
    double last_rho = 0;        // actual over predicted reduction of that step
    double last_forecast = -1;  // relative forecast at the point before (-1: none)
    double prev_forecast = -1;  // ... and at the one before that
    double rounding = 0;   // RSS at the rounding level of the observations
    double eta = 0;        // relative noise of the model values (from NETA; 0: not measured)
    Point rejected;        // the trial point of the last rejected step ...
    bool rejected_finite = false;
    int rejected_after = -1;  // ... and the model calls right after it (-1: none)
    int ndf = 0;

    const QuadModel& model(const Models& m) const { return augmented ? m.aug : m.gn; }
    const QuadModel& other(const Models& m) const { return augmented ? m.gn : m.aug; }
};

// The Jacobian at the current point, forward or central as the mode says.
bool derivatives(Iterate& it) {
    it.ev.count_for(&Calls::derivatives);
    return central(it.mode) ? detail::central_jacobian(it.ev, it.pt, it.d, std::pow(10.0, -it.out.neta))
                            : detail::jacobian(it.ev, it.pt, it.hrel, it.d);
}

// The adaptive scale follows the column norms of J, with one factor for all
// parameters, falling by at most dfac per iteration and never below the
// start's 1/|PAR|: a parameter whose derivatives grow gets a larger scale,
// and one whose derivatives fall again a smaller one, so that no single
// parameter dominates the scaled model and the relative change of the
// parameters.
void adapt_scale(Iterate& it) {
    if (it.out.fixed_scale) return;
    for (int j = 0; j < it.d.size(); ++j)
        it.d(j) = std::max({dfac * it.d(j), it.kappa * it.pt.J.col(j).norm(), it.d0(j)});
}

// The factor of adapt_scale: the start's scale per unit of column norm, the
// geometric mean over the parameters.
double scale_factor(const VectorXd& d0, const MatrixXd& J) {
    double sum = 0.0;
    int count = 0;
    for (int j = 0; j < d0.size(); ++j) {
        const double c = J.col(j).norm();
        if (c > 0.0) {
            sum += std::log(d0(j) / c);
            ++count;
        }
    }
    return count > 0 ? std::exp(sum / count) : 0.0;
}

// The secant update of S after the step s from `old` to `now` (structured
// update of the second-order part, sized first so that it does not overshoot).
void secant_update(MatrixXd& S, const Point& old, const Point& now, const VectorXd& s) {
    const VectorXd gnew = now.J.transpose() * now.r;
    const VectorXd y = gnew - old.J.transpose() * old.r;
    const VectorXd ysharp = gnew - old.J.transpose() * now.r;
    const double ys = y.dot(s);
    if (!(ys > 0.0)) return;
    const double sSs = s.dot(S * s);
    if (sSs != 0.0) S *= std::min(1.0, std::abs(s.dot(ysharp)) / std::abs(sSs));
    const VectorXd w = ysharp - S * s;
    S += (w * y.transpose() + y * w.transpose()) / ys - (w.dot(s) / (ys * ys)) * (y * y.transpose());
}

// A step of the current model within the trust region.
struct Step {
    TrustStep t;     // scaled step and its predicted reduction
    VectorXd s;      // the step in the parameters
    VectorXd x;      // the trial parameters
    double rel = 0;  // its scaled relative change
    bool newton = false;  // the full Newton step of a positive definite model
};

Step propose(const Iterate& it, const Models& m) {
    Step st;
    const QuadModel& q = it.model(m);
    st.t = trust_step(q, it.radius);
    st.s = st.t.s.cwiseQuotient(it.d);
    st.x = it.pt.x + st.s;
    st.rel = reldx(it.d, it.pt.x, st.x);
    st.newton = !st.t.constrained && positive_definite(q);
    return st;
}

// The trial point of a step and how its actual reduction compares with the
// reductions the two models predicted.
struct Assessment {
    Point trial;
    double ared = -inf;   // actual reduction of r'r/2
    double pred = 0;      // predicted by the model of the step
    double other = 0;     // predicted by the other model
    bool finite = false;
    bool accepted = false;
    bool other_better() const { return finite && std::abs(other - ared) < std::abs(pred - ared); }
};

// Whether the step leads to the trial point of the step just rejected: the
// other model's step, tried in the same region, may be the same step to
// well within what its assessment can tell (both models share the
// gradient, and short steps on the boundary follow it). Its model call
// would only repeat the last one, so its values are taken from there.
bool repeats_rejected(const Iterate& it, const Step& st) {
    if (it.rejected_after != it.ev.calls()) return false;
    const VectorXd s1 = it.rejected.x - it.pt.x;
    return (st.s - s1).cwiseProduct(it.d).norm() <= 1e-6 * s1.cwiseProduct(it.d).norm();
}

// The trial point's values computed in one batch with those of the
// derivatives that its iteration will want there if the step is accepted,
// as most are: that iteration then does not wait for them. The values are
// dropped, uncounted and not completed, when the step is rejected or other
// derivatives are taken there. Only when the model has spare capacity for
// them: on a busy machine they would take the place of wanted calls.
void ahead_of_trial(Iterate& it, const VectorXd& x) {
    if (!it.ev.guess_ahead()) return;
    std::vector<VectorXd> xs = it.mode == Differences::Near
                                   ? detail::central_points(x, it.d, std::pow(10.0, -it.out.neta))
                                   : detail::forward_points(x, it.hrel, it.d);
    xs.insert(xs.begin(), x);
    it.ev.ahead(xs);
}

Assessment assess(Iterate& it, const Models& m, const Step& st) {
    Assessment a;
    if (repeats_rejected(it, st)) {
        a.trial = it.rejected;
        a.finite = it.rejected_finite;
    } else {
        a.trial.x = st.x;
        ahead_of_trial(it, a.trial.x);
        it.ev.count_for(&Calls::iteration);
        a.finite = it.ev.call(a.trial.x, a.trial.f, a.trial.w);
        ++it.out.calls;
        if (a.finite) {
            a.trial.rss = it.ev.residuals(a.trial.f, a.trial.w, a.trial.r);
            a.finite = std::isfinite(a.trial.rss);
        }
    }
    a.pred = st.t.pred;
    // Before the first secant update the two models are one: whether the
    // other forecast better would be decided by rounding alone.
    if (it.S.isZero(0.0)) {
        a.other = a.pred;
    } else {
        const MatrixXd Hother = it.augmented ? m.JtJ : MatrixXd(m.JtJ + it.S);
        a.other = predicted(Hother, m.g, st.s);
    }
    if (a.finite) a.ared = 0.5 * (it.pt.rss - a.trial.rss);
    // Any sure decrease is progress: a step is taken unless the RSS fell by
    // less than this small part of the forecast.
    a.accepted = a.finite && a.pred > 0.0 && a.ared >= accept_part * a.pred;
    if (!a.accepted) it.ev.forget();
    return a;
}

// After an accepted step: a region twice as long as the step when the model
// forecast its reduction well and the step was cut at the boundary; the
// region stays as it was otherwise (the step was good enough to accept).
void widen_radius(Iterate& it, const Step& st, const Assessment& a) {
    const double snorm = st.t.s.norm();
    const double rho = a.ared / a.pred;
    if (rho > well_forecast && st.t.constrained) it.radius = std::max(it.radius, 2.0 * snorm);
    it.last_step = snorm;
    it.last_rho = rho;
}

// After a rejected step: a smaller region, by how far the model was off.
void shrink_radius(Iterate& it, const Step& st, const Assessment& a) {
    double factor = 0.1;
    if (a.finite && a.pred > a.ared) factor = std::clamp(0.5 * a.pred / (a.pred - a.ared), 0.1, 0.5);
    it.radius = factor * st.t.s.norm();
}

// The forecast expected at the point after the next step: the last one
// falling by the same ratio as it fell from the one before (by its own size
// when there is no earlier one, as for a Newton step of a zero-residual fit).
double expected_forecast(const Iterate& it) {
    const double ratio = it.prev_forecast > 0.0 ? std::min(it.last_forecast / it.prev_forecast, 1.0)
                                                : it.last_forecast;
    return ratio * it.last_forecast;
}

// Whether the solution will be near after this accepted step: a full Newton
// step that did what the model said, from a point whose forecast was already
// small, where the forecast expected next is close to STOPSS. Central
// differences then start at the point this step reaches, one point before
// refine_derivatives would start them.
bool near_after(const Iterate& it, const Step& st) {
    return st.newton && std::abs(it.last_rho - 1.0) < 0.1 && it.last_forecast >= 0.0 &&
           expected_forecast(it) <= near_stopss * it.out.stopss;
}

// Whether this accepted step shows that the solution is not near after
// all: the region cut it short and the model did not forecast its
// reduction well, so the region does not grow after it. Near the solution
// the steps are full Newton steps that do what the model says; until they
// are again, forward differences do, at half the calls of central ones.
bool far_after(const Iterate& it, const Step& st) {
    return st.t.constrained && !(it.last_rho > well_forecast);
}

// Whether a forecast that fell from the one before by the ratio it did
// will, falling by that ratio once more, be below STOPSS.
bool falls_below_stopss(double forecast, double before, double stopss) {
    if (!(forecast >= 0.0 && before > 0.0)) return false;
    const double ratio = forecast / before;
    return ratio < 1.0 && ratio * forecast <= stopss;
}

// Whether the point this step reaches, near the solution, is expected to
// pass the forecast test: a full Newton step that did what the model said,
// whose forecasts fell so fast over the last two points that the next one,
// falling by the same ratio, is below STOPSS. The point is then checked
// with forward differences first, at half the calls; their error is far
// below such a forecast's test unless the model is badly conditioned, and
// then central ones follow as before.
bool expect_convergence(const Iterate& it, const Step& st) {
    if (!(st.newton && std::abs(it.last_rho - 1.0) < 0.1)) return false;
    return falls_below_stopss(it.last_forecast, it.prev_forecast, it.out.stopss);
}

// The mode at the point an accepted step reaches. Central differences that
// got a stalled step going are not needed once it moves on: forward ones
// again, at half the cost, unless the solution is near.
Differences mode_after(const Iterate& it, const Step& st) {
    bool is_near = near(it.mode) && !far_after(it, st);
    if (!is_near) is_near = near_after(it, st);
    if (!is_near) return Differences::Forward;
    return expect_convergence(it, st) ? Differences::Confirming : Differences::Near;
}

// The solution is near: central differences from now on.
void approach(Iterate& it) { it.mode = Differences::Near; }

// Moves to the accepted trial point: new derivatives, the secant update
// and the scale there. The previous point is returned.
bool move_to(Iterate& it, Point&& trial, const Step& st, Point& old) {
    it.mode = mode_after(it, st);
    old = std::move(it.pt);
    it.pt = std::move(trial);
    if (!derivatives(it)) return false;
    secant_update(it.S, old, it.pt, st.s);
    adapt_scale(it);
    return true;
}

// The reduction the models at the current point forecast for their full
// Newton step, relative to r'r/2; negative when neither model is positive
// definite (the test does not apply then).
double forecast(const Iterate& it, const Models& m) {
    double fc = newton_forecast(it.model(m));
    if (fc < 0.0) fc = newton_forecast(it.other(m));
    const double f = 0.5 * it.pt.rss;
    return fc < 0.0 ? -1.0 : (f > 0.0 ? fc / f : 0.0);
}

// Singular convergence: no step of the parameters' own scaled size can
// reduce the RSS by more than the tolerance.
bool singular(const Iterate& it, const Models& m) {
    const double big = it.d.cwiseProduct(it.pt.x).norm();
    if (!(big > 0.0)) return false;
    const TrustStep t1 = trust_step(m.gn, big), t2 = trust_step(m.aug, big);
    if (!t1.constrained && !t2.constrained) return false;
    const double most = std::max(t1.constrained ? t1.pred : 0.0, t2.constrained ? t2.pred : 0.0);
    return most <= it.out.stopss * 0.5 * it.pt.rss;
}

// The convergence tests at the point an accepted step reached.
Stop convergence_tests(Iterate& it, const Models& m, const Step& st, Iteration& rec) {
    const double fc = forecast(it, m);
    rec.forecast_checked = fc >= 0.0;
    rec.forecast = rec.forecast_checked ? fc : 0.0;
    if (!rec.forecast_checked) {
        const double f = 0.5 * it.pt.rss;
        const double loose = std::max(newton_forecast(m.gn, false), 0.0);
        rec.forecast = f > 0.0 ? loose / f : 0.0;
    }
    rec.rel_par = st.rel;
    rec.par_checked = st.newton;
    if (it.pt.rss == 0.0) return Stop::ExactZero;
    if (it.pt.rss <= it.rounding) return Stop::AbsoluteConvergence;
    const bool rss_conv = rec.forecast_checked && rec.forecast <= it.out.stopss;
    const bool par_conv = rec.par_checked && st.rel <= it.out.stopp;
    if (rss_conv && par_conv) return Stop::BothConvergence;
    if (rss_conv) return Stop::RssConvergence;
    if (par_conv) return Stop::ParameterConvergence;
    if (singular(it, m)) return Stop::Singular;
    return Stop::None;
}

// The most by which the noise of the model values can change the RSS at
// pt, relative to the RSS: 2 eta sum |r_i sqrt(w_i) f_i| / RSS. With
// residuals far below the model values (observations exact to their
// printed digits) this is far above the machine's rounding.
double rss_noise(const Point& pt, double eta) {
    if (!(pt.rss > 0.0)) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < pt.r.size(); ++i)
        sum += std::abs(pt.r(i)) * std::sqrt(std::max(pt.w(i), 0.0)) * std::abs(pt.f(i));
    return 2.0 * eta * sum / pt.rss;
}

// The most by which the rounding error of the forward differences at pt can
// move the Newton forecast, relative to r'r/2 as the forecast is. Column j
// is in error by up to 2 eta |f_i| / h_j in each row, so the gradient J'r
// by up to b_j = 2 eta sum |r_i sqrt(w_i) f_i| / h_j, and the Newton point
// by a step whose forecast, g'H^-1 g / 2, is up to |b|^2 / (2 lambda_min)
// in the scaled variables. Small residuals or a well conditioned model
// keep it far below the test.
double forward_error(const Iterate& it, const Models& m) {
    const QuadModel& q = m.gn;
    if (!(q.lambda(0) > 0.0) || !(it.pt.rss > 0.0)) return inf;
    const double c = rss_noise(it.pt, std::pow(10.0, -it.out.neta)) * it.pt.rss;
    double b2 = 0.0;
    for (int j = 0; j < it.d.size(); ++j) {
        const double h = it.hrel(j) * detail::typical(it.pt.x(j), it.d(j));
        b2 += std::pow(c / (h * it.d(j)), 2);
    }
    return 0.5 * b2 / q.lambda(0) / (0.5 * it.pt.rss);
}

// Whether a rejected trial step and the model's full Newton step are both
// lost in the noise of the model values: the positive definite model
// forecasts a reduction below what the noise can change the RSS by, and
// the trial's actual change is within it too. No shorter step can then
// show a reduction: the RSS is at its minimum to the precision of the model.
bool within_noise(const Iterate& it, const Models& m, const Assessment& a) {
    const double noise = rss_noise(it.pt, it.eta);
    const double fc = forecast(it, m);
    return a.finite && fc >= 0.0 && fc <= noise && std::abs(a.ared) <= noise * 0.5 * it.pt.rss;
}

// Whether the Gauss-Newton model has no curvature in some direction (a
// parameter without effect, or two whose effects cannot be told apart) and
// the steps in the others can gain no more than STOPSS, or than the noise
// of the model values: the minimum of what the data determine, with a
// singular Jacobian there. The forecast test never passes such a point,
// since no positive definite model forecasts its Newton step.
bool deficient_at_minimum(const Iterate& it, const Models& m) {
    if (positive_definite(m.gn)) return false;
    const double f = 0.5 * it.pt.rss;
    const double fc = newton_forecast(m.gn, false);  // directions without curvature left out
    return fc >= 0.0 && f > 0.0 && fc / f <= std::max(it.out.stopss, rss_noise(it.pt, it.eta));
}

// When the steps can no longer be made smaller: a success if the point
// passes a test after all, otherwise false convergence.
Stop stalled(const Iterate& it, const Models& m) {
    if (it.pt.rss <= it.rounding) return it.pt.rss == 0.0 ? Stop::ExactZero : Stop::AbsoluteConvergence;
    const double fc = forecast(it, m);
    if (fc >= 0.0 && fc <= std::max(it.out.stopss, rss_noise(it.pt, it.eta))) return Stop::RssConvergence;
    if (singular(it, m) || deficient_at_minimum(it, m)) return Stop::Singular;
    return Stop::False;
}

Iteration record(const Iterate& it, int number, const Point& old) {
    Iteration rec;
    rec.number = number;
    rec.calls = it.out.calls;
    rec.rss = it.pt.rss;
    rec.rsd = rsd_of(it.pt.rss, it.ndf);
    rec.rel_rss = old.rss > 0.0 ? (old.rss - it.pt.rss) / old.rss : 0.0;
    rec.par.assign(it.pt.x.data(), it.pt.x.data() + it.pt.x.size());
    return rec;
}

// The full Newton step from a point that passed the forecast test: the test
// says the RSS can fall by no more than STOPSS times itself, but the step
// still moves the parameters by some sqrt(STOPSS) of their standard
// deviations, which one model call recovers. The point it reaches is kept
// when the RSS falls; the derivatives stay those of the point before, which
// differ from the new point's by the size of this step. A step within STOPP
// has nothing to recover.
void final_step(Iterate& it, const Models& m) {
    const QuadModel& q = newton_forecast(it.model(m)) >= 0.0 ? it.model(m) : it.other(m);
    Point trial;
    trial.x = it.pt.x + trust_step(q, it.radius).s.cwiseQuotient(it.d);
    if (reldx(it.d, it.pt.x, trial.x) <= it.out.stopp) return;
    it.ev.count_for(&Calls::iteration);
    const bool ok = it.ev.call(trial.x, trial.f, trial.w);
    ++it.out.calls;
    if (!ok) return;
    trial.rss = it.ev.residuals(trial.f, trial.w, trial.r);
    if (!(trial.rss < it.pt.rss)) return;
    trial.J = std::move(it.pt.J);
    trial.Jf = std::move(it.pt.Jf);
    it.pt = std::move(trial);
}

// Close to the solution the forward differences' error would decide where
// the iteration ends: from the next point on central differences. The
// forward ones of this point are good enough for the step from it (and,
// should it pass the test, for the statistics, as after a confirmed end).
void refine_derivatives(Iterate& it, const Models& m) {
    if (it.mode != Differences::Forward) return;
    const double fc = newton_forecast(m.gn, false);  // negative: no Newton step
    if (fc < 0.0 || fc > near_stopss * it.out.stopss * 0.5 * it.pt.rss) return;
    approach(it);
}

// The record's values at the point the iteration ends at (after final_step).
void record_point(const Iterate& it, const Point& old, Iteration& rec) {
    rec.calls = it.out.calls;
    rec.rss = it.pt.rss;
    rec.rsd = rsd_of(it.pt.rss, it.ndf);
    rec.rel_rss = old.rss > 0.0 ? (old.rss - it.pt.rss) / old.rss : 0.0;
    rec.par.assign(it.pt.x.data(), it.pt.x.data() + it.pt.x.size());
}

// The models at the current point, the augmented one taken when the
// Gauss-Newton one is singular: it cannot see a way out of a saddle.
Models models_here(Iterate& it) {
    Models m = build_models(it.pt, it.S, it.d);
    if (!positive_definite(m.gn)) it.augmented = true;
    return m;
}

// Whether the convergence tests at a point reached with forward
// differences are to be made again with central ones there.
//  - Confirming an expected end: not yet, but the forward differences'
//    forecast still fell as expected and is expected below STOPSS at the
//    next point, where it is checked in the same way; otherwise central
//    differences, as always near the end.
//  - A forecast that fell past the test in one step, from forward
//    differences that were not checking an expected end, has not been seen
//    with central ones, whose accuracy decides the last digits.
bool test_again(const Iterate& it, const Models& m, const Iteration& rec, Stop stop,
                bool from_forward) {
    if (it.mode == Differences::Confirming)
        return stop == Stop::None &&
               !(rec.forecast_checked && falls_below_stopss(rec.forecast, it.last_forecast, it.out.stopss));
    return from_forward && (stop == Stop::RssConvergence || stop == Stop::BothConvergence) &&
           forward_error(it, m) > it.out.stopss;
}

// The iteration's accepted step: the move to its trial point, the tests
// there, and the record of the iteration. Returns the reason to stop, or
// Stop::None to go on.
Stop accept(Iterate& it, int number, const Step& st, Assessment& a, int rejected) {
    const bool by_augmented = it.augmented;
    widen_radius(it, st, a);
    // The next iteration uses the model that forecast this step better.
    if (a.other_better()) it.augmented = !it.augmented;
    Point old;
    if (!move_to(it, std::move(a.trial), st, old)) return Stop::DerivativeFailed;
    // Forward differences at this point, and not to confirm an expected end.
    const bool from_forward = it.mode == Differences::Forward;
    Models next = build_models(it.pt, it.S, it.d);
    refine_derivatives(it, next);
    if (!positive_definite(next.gn)) it.augmented = true;
    Iteration rec = record(it, number, old);
    Stop stop = convergence_tests(it, next, st, rec);
    if (test_again(it, next, rec, stop, from_forward)) {
        approach(it);
        if (!derivatives(it)) return Stop::DerivativeFailed;
        next = models_here(it);
        rec = record(it, number, old);
        stop = convergence_tests(it, next, st, rec);
    }
    if (stop == Stop::RssConvergence && it.out.calls < it.out.call_limit) {
        final_step(it, next);
        record_point(it, old, rec);
    }
    if (it.mode == Differences::Confirming) approach(it);
    rec.ratio = it.last_rho;
    rec.radius = it.radius;
    rec.rejected = rejected;
    rec.total_calls = it.ev.calls();
    rec.augmented = by_augmented;
    it.prev_forecast = it.last_forecast;
    it.last_forecast = rec.forecast_checked ? rec.forecast : -1.0;
    it.out.trace.push_back(rec);
    it.out.iterations = number;
    return stop;
}

// One iteration: trial steps until one is accepted. Returns Stop::None to
// go on, or the reason to stop.
Stop iteration(Iterate& it, int number) {
    Models m = build_models(it.pt, it.S, it.d);
    bool switched = false;
    int rejected = 0;
    for (;;) {
        if (it.out.calls >= it.out.call_limit) return Stop::CallLimit;
        const Step st = propose(it, m);
        Assessment a = assess(it, m, st);
        if (a.accepted) return accept(it, number, st, a, rejected);
        ++rejected;
        it.rejected = a.trial;
        it.rejected_finite = a.finite;
        it.rejected_after = it.ev.calls();
        // Lost in the noise: neither the other model nor a shorter step
        // would tell more. With central differences that is the end; with
        // forward ones their error may be what the model forecasts, so
        // central ones before deciding.
        const bool noise = within_noise(it, m, a);
        if (noise && central(it.mode)) return Stop::RssConvergence;
        if (!noise && !switched && a.other_better()) {
            // The other model forecast this step better: try it in the same region.
            switched = true;
            it.augmented = !it.augmented;
            continue;
        }
        shrink_radius(it, st, a);
        if (st.rel > xftol && !noise) continue;
        if (central(it.mode)) return stalled(it, m);
        // The forward differences may be what stalls the iteration: go on
        // with central differences before giving up.
        it.mode = Differences::Stalled;
        if (!derivatives(it)) return Stop::DerivativeFailed;
        m = build_models(it.pt, it.S, it.d);
        it.radius = it.last_step > 0.0 ? it.last_step : it.out.delta;
        switched = false;
    }
}

// The scale at the start: fixed, or 1/|PAR| to begin the adaptive one.
void initial_scale(const Problem& p, Iterate& it, Fit& out) {
    const int np = out.npare;
    it.pt.x.resize(np);
    it.d.resize(np);
    out.scale.resize(np);
    for (int j = 0; j < np; ++j) {
        const int i = out.estimated[j] - 1;
        it.pt.x(j) = p.par[i];
        if (out.fixed_scale) it.d(j) = 1.0 / std::max(std::abs(p.scale[i]), std::abs(p.par[i]));
        else it.d(j) = p.par[i] != 0.0 ? 1.0 / std::abs(p.par[i]) : 1.0;
        out.scale[j] = out.fixed_scale ? p.scale[i] : 0.0;
    }
    it.d0 = it.d;
}

// The derivative steps, the engine's own or the caller's, and the first
// Jacobian (from the selection's own calls when the engine chose).
bool choose_steps(const Problem& p, Iterate& it, Fit& out) {
    const int np = out.npare;
    it.ev.count_for(&Calls::step_selection);
    out.exempt_fraction = 0.1;
    out.exempt = static_cast<int>(out.exempt_fraction * p.n);
    bool measured = false;
    detail::NoiseLine line;
    out.neta = detail::estimate_neta(it.ev, it.pt, it.d, &measured, &line);
    const double eta = std::pow(10.0, -out.neta);
    // Only a measured noise may end a fit as converged within it.
    it.eta = measured ? eta : 0.0;
    it.hrel.resize(np);
    if (p.stp != nullptr && p.stp[0] > 0.0) {
        out.steps.resize(np);
        for (int j = 0; j < np; ++j) {
            const double st = p.stp[out.estimated[j] - 1];
            out.steps[j].step = st > 0.0 ? st : 2.0 * std::sqrt(eta);
        }
    } else {
        out.steps = detail::select_steps(it.ev, it.pt, it.d, eta, out.exempt,
                                         measured ? &line : nullptr);
    }
    for (int j = 0; j < np; ++j) {
        out.steps[j].index = out.estimated[j];
        out.steps[j].start = it.pt.x(j);
        out.steps[j].scale = out.scale[j];
        it.hrel(j) = out.steps[j].step;
    }
    if (it.pt.J.rows() == p.n && it.pt.J.cols() == np && it.pt.J.allFinite()) return true;
    it.ev.count_for(&Calls::derivatives);
    return detail::jacobian(it.ev, it.pt, it.hrel, it.d);
}

// The entries `keep` of a vector, in their order.
VectorXd kept(const VectorXd& v, const std::vector<int>& keep) {
    VectorXd k(static_cast<int>(keep.size()));
    for (std::size_t j = 0; j < keep.size(); ++j) k(j) = v(keep[j]);
    return k;
}

MatrixXd kept_columns(const MatrixXd& J, const std::vector<int>& keep) {
    MatrixXd k(J.rows(), static_cast<int>(keep.size()));
    for (std::size_t j = 0; j < keep.size(); ++j) k.col(j) = J.col(keep[j]);
    return k;
}

// Parameters whose derivative column at the start is zero: no predicted
// value moves when they change, so the data cannot determine them and the
// Jacobian is singular wherever the fit goes. Held at their starting
// values, the others fitted without them, with the degrees of freedom of
// the parameters that remain.
void hold_without_effect(Iterate& it, Fit& out) {
    std::vector<int> keep;
    for (int j = 0; j < out.npare; ++j) {
        const auto col = it.pt.Jf.col(j).array();
        if (col.isFinite().all() && (col == 0.0).all()) out.held.push_back(out.estimated[j]);
        else keep.push_back(j);
    }
    if (out.held.empty()) return;
    for (int index : out.held) it.ev.reset(index);
    Point& pt = it.pt;
    pt.x = kept(pt.x, keep);
    pt.J = kept_columns(pt.J, keep);
    pt.Jf = kept_columns(pt.Jf, keep);
    it.d = kept(it.d, keep);
    it.d0 = kept(it.d0, keep);
    it.hrel = kept(it.hrel, keep);
    std::vector<int> estimated;
    std::vector<double> scale;
    std::vector<StepSize> steps;
    for (int j : keep) {
        estimated.push_back(out.estimated[j]);
        scale.push_back(out.scale[j]);
        steps.push_back(out.steps[j]);
    }
    out.estimated = std::move(estimated);  // the evaluator follows this list
    out.scale = std::move(scale);
    out.steps = std::move(steps);
    out.npare = static_cast<int>(keep.size());
    it.ndf = out.nnzw - out.npare;
    out.rsd_start = rsd_of(out.rss_start, it.ndf);
    it.S.setZero(out.npare, out.npare);
}

// The values of the result at the starting point, for a fit that ends
// before its first step.
Fit& finish_at_start(Iterate& it, const Problem& p, Stop s) {
    Fit& out = it.out;
    const int n = p.n;
    out.stop = s;
    out.error = error_of(s);
    out.predicted.assign(it.pt.f.data(), it.pt.f.data() + n);
    // Derivative calls after the start may have left other weights behind.
    if (it.pt.w.size() == n) it.ev.restore_weights(it.pt.w);
    out.weight.assign(p.wt, p.wt + n);
    out.residual.resize(n);
    for (int i = 0; i < n; ++i) out.residual[i] = p.y[i] - it.pt.f(i);
    out.rss = it.pt.rss;
    out.ndf = it.ndf;
    out.rsd = rsd_of(out.rss, it.ndf);
    out.exact = out.rss == 0.0;
    out.sd_pred.assign(n, std::numeric_limits<double>::quiet_NaN());
    out.sd_res = out.std_res = out.sd_pred;
    return out;
}

void count_calls(const Evaluator& ev, Fit& out) {
    out.calls_by = ev.calls_by_purpose();
    out.total_calls = ev.calls();
}

// The model routine revised the weights at the starting values so that
// fewer than NPARE are above zero (every predicted value so large that its
// weight 1/p^2 underflows, say): the fit cannot start, as if the weights
// had been passed so. The caller's weights are put back.
Fit& revised_away(Iterate& it, const VectorXd& wt0) {
    ArgumentError e;
    e.kind = ArgumentError::Kind::TooFewWeights;
    e.count = Evaluator::weighted(it.pt.w);
    e.revised = true;
    it.out.argument_errors.push_back(e);
    it.out.error = ArgumentsRejected;
    it.ev.restore_weights(wt0);
    count_calls(it.ev, it.out);
    return it.out;
}

// The model call at the starting values, with the points of the noise
// estimate that follows computed in the same batch (dropped if the fit
// cannot start).
bool call_start(Iterate& it) {
    std::vector<VectorXd> first = detail::noise_points(it.pt.x, it.d);
    first.insert(first.begin(), it.pt.x);
    it.ev.ahead(first);
    ++it.out.calls;
    return it.ev.call(it.pt.x, it.pt.f, it.pt.w);
}

// The iterations until a reason to stop. Exact at the start: no iteration,
// but the report still wants the degrees of freedom and the condition
// number at the solution.
Stop iterate(Iterate& it) {
    Stop stop = it.pt.rss == 0.0               ? Stop::ExactZero
                : it.pt.rss <= it.rounding ? Stop::AbsoluteConvergence
                                           : Stop::None;
    for (int k = 1; stop == Stop::None; ++k) {
        stop = iteration(it, k);
        if (stop == Stop::None && k >= it.out.mit) stop = Stop::IterationLimit;
    }
    return stop;
}

}  // namespace

Fit fit(const Problem& p) {
    Fit out;
    out.argument_errors = check_arguments(p);
    out.par.assign(p.par, p.par + std::max(p.npar, 0));
    settings(p, out);
    if (!out.argument_errors.empty()) {
        out.error = ArgumentsRejected;
        return out;
    }
    out.estimated = estimated(p);
    out.npare = static_cast<int>(out.estimated.size());
    Evaluator ev(p, out.estimated);
    Iterate it(ev, out);
    initial_scale(p, it, out);
    out.nnzw = static_cast<int>(std::count_if(p.wt, p.wt + p.n, [](double w) { return w > 0.0; }));
    it.ndf = out.nnzw - out.npare;

    const VectorXd wt0 = Eigen::Map<const VectorXd>(p.wt, p.n);
    const bool ok0 = call_start(it);
    if (it.pt.f.allFinite() && it.pt.w.allFinite() && Evaluator::weighted(it.pt.w) < out.npare)
        return revised_away(it, wt0);
    it.pt.rss = ev.residuals(it.pt.f, it.pt.w, it.pt.r);
    out.rss_start = it.pt.rss;
    out.rsd_start = rsd_of(it.pt.rss, it.ndf);
    if (!ok0 || !std::isfinite(it.pt.rss)) {
        count_calls(ev, out);
        return finish_at_start(it, p, Stop::InitialRssOverflow);
    }
    it.rounding = detail::rounding_level(p.y, it.pt.w);

    const bool jac_ok = choose_steps(p, it, out);
    it.S.setZero(out.npare, out.npare);
    if (it.pt.rss == 0.0 && !jac_ok) {
        count_calls(ev, out);
        return finish_at_start(it, p, Stop::ExactZero);
    }
    if (!jac_ok) {
        count_calls(ev, out);
        return finish_at_start(it, p, Stop::DerivativeFailed);
    }
    if (p.hold_without_effect) hold_without_effect(it, out);
    if (out.npare == 0) {  // not one parameter with an effect
        count_calls(ev, out);
        return finish_at_start(it, p, Stop::Singular);
    }
    it.kappa = scale_factor(it.d0, it.pt.J);
    it.radius = out.delta;

    const Stop stop = iterate(it);
    out.stop = stop;
    out.error = error_of(stop);
    detail::statistics(ev, it.pt, it.d, it.S, central(it.mode), out);
    count_calls(ev, out);
    return out;
}

}  // namespace lsq
