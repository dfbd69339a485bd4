#include "lsq/fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lsq/engine.hpp"
#include "lsq/trust.hpp"

namespace lsq {

namespace detail {
void statistics(Evaluator& ev, Point& pt, const Eigen::VectorXd& d, const Eigen::MatrixXd& S,
                Fit& out);
}

namespace {

using detail::Evaluator;
using detail::Point;
using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double eps = std::numeric_limits<double>::epsilon();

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

// Scaled relative change of the parameters between x and x + s.
double reldx(const VectorXd& d, const VectorXd& x, const VectorXd& xs) {
    double num = 0.0, den = 0.0;
    for (int j = 0; j < x.size(); ++j) {
        num = std::max(num, d(j) * std::abs(xs(j) - x(j)));
        den = std::max(den, d(j) * (std::abs(x(j)) + std::abs(xs(j))));
    }
    return den > 0.0 ? num / den : num;
}

double rsd_of(double rss, int ndf) { return ndf > 0 ? std::sqrt(rss / ndf) : std::sqrt(rss); }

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
    const MatrixXd Js = pt.J * dinv.asDiagonal();
    m.gn = gauss_newton_model(Js, pt.r);
    const MatrixXd Hs = dinv.asDiagonal() * (m.JtJ + S) * dinv.asDiagonal();
    m.aug = quad_model(Hs, dinv.asDiagonal() * m.g);
    return m;
}

// Reduction predicted by a model (unscaled Hessian) for the unscaled step s.
double pred_of(const Models& m, const MatrixXd& S, bool augmented, const VectorXd& s) {
    return predicted(augmented ? MatrixXd(m.JtJ + S) : m.JtJ, m.g, s);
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

// The adaptive scale grows with the column norms of J from its start and
// never shrinks, so that the trust region cannot widen along a flattening
// direction.
void adapt_scale(VectorXd& d, const VectorXd& d0, const VectorXd& norm0, const MatrixXd& J) {
    for (int j = 0; j < d.size(); ++j) {
        if (norm0(j) <= 0.0) continue;
        d(j) = std::max(d(j), d0(j) * J.col(j).norm() / norm0(j));
    }
}

int error_of(Stop s) {
    switch (s) {
        case Stop::ParameterConvergence:
        case Stop::RssConvergence:
        case Stop::BothConvergence:
        case Stop::ExactZero: return 0;
        case Stop::InitialRssOverflow: return 2;
        case Stop::Singular: return 3;
        case Stop::False: return 5;
        case Stop::IterationLimit:
        case Stop::CallLimit: return 6;
        default: return 1;
    }
}

struct Iterate {
    Iterate(Evaluator& e, Fit& o) : ev(e), out(o) {}
    Evaluator& ev;
    Fit& out;
    Point pt;
    VectorXd d, d0, norm0, hrel;
    MatrixXd S;
    bool augmented = false;
    bool central = false;  // central differences once forward ones proved too coarse
    double radius = 0;
    double last_step = 0;  // scaled length of the last accepted step
    int ndf = 0;
};

bool derivatives(Iterate& it) {
    if (!it.central) return detail::jacobian(it.ev, it.pt, it.hrel, it.d);
    return detail::central_jacobian(it.ev, it.pt, it.d, std::pow(10.0, -it.out.neta));
}

// Evaluates a trial point; the RSS is infinite when the model fails there.
double trial_rss(Iterate& it, Point& trial) {
    if (!it.ev.call(trial.x, trial.f, trial.w)) return std::numeric_limits<double>::infinity();
    ++it.out.calls;
    trial.rss = it.ev.residuals(trial.f, trial.w, trial.r);
    return std::isfinite(trial.rss) ? trial.rss : std::numeric_limits<double>::infinity();
}

// One iteration: trial steps until one is accepted. Returns Stop::None to
// go on, or the reason to stop.
Stop iteration(Iterate& it, int number) {
    Models m = build_models(it.pt, it.S, it.d);
    const double f = 0.5 * it.pt.rss;
    bool switched = false;
    for (;;) {
        const TrustStep t = trust_step(it.augmented ? m.aug : m.gn, it.radius);
        const VectorXd s = t.s.cwiseQuotient(it.d);
        Point trial;
        trial.x = it.pt.x + s;
        const double rel = reldx(it.d, it.pt.x, trial.x);
        if (it.out.calls >= it.out.call_limit) return Stop::CallLimit;
        const double fnew = 0.5 * trial_rss(it, trial);
        const double ared = f - fnew;
        const double pcur = t.pred;
        const double poth = pred_of(m, it.S, !it.augmented, s);
        if (std::isfinite(fnew) && pcur > 0.0 && ared >= 0.1 * pcur) {
            // Accepted: adjust the radius, move, and prepare the next models.
            const double snorm = t.s.norm();
            const double rho = ared / pcur;
            if (rho < 0.25) it.radius = 0.5 * snorm;
            else if (rho > 0.75 && t.constrained) it.radius = std::max(it.radius, 2.0 * snorm);
            else if (rho > 0.75) it.radius = std::max(it.radius, snorm);
            // The next iteration uses the model that forecast this step better.
            if (std::abs(poth - ared) < std::abs(pcur - ared)) it.augmented = !it.augmented;
            it.last_step = snorm;
            Point old = std::move(it.pt);
            it.pt = std::move(trial);
            if (!derivatives(it)) return Stop::DerivativeFailed;
            secant_update(it.S, old, it.pt, s);
            if (!it.out.fixed_scale) adapt_scale(it.d, it.d0, it.norm0, it.pt.J);
            // Convergence tests at the new point.
            Models next = build_models(it.pt, it.S, it.d);
            const double fn = 0.5 * it.pt.rss;
            if (!it.central && newton_forecast(next.gn, false) <= 1e-6 * fn) {
                // Close to the solution the forward differences' error would
                // decide where the iteration ends: go on with central ones.
                it.central = true;
                if (!derivatives(it)) return Stop::DerivativeFailed;
                next = build_models(it.pt, it.S, it.d);
            }
            // A singular Gauss-Newton model cannot see a way out of a saddle.
            if (!positive_definite(next.gn)) it.augmented = true;
            const QuadModel& cur = it.augmented ? next.aug : next.gn;
            const QuadModel& oth = it.augmented ? next.gn : next.aug;
            double forecast = newton_forecast(cur);
            if (forecast < 0.0) forecast = newton_forecast(oth);
            const bool fc_checked = forecast >= 0.0;
            if (!fc_checked) forecast = std::max(newton_forecast(next.gn, false), 0.0);
            Iteration rec;
            rec.number = number;
            rec.calls = it.out.calls;
            rec.rss = it.pt.rss;
            rec.rsd = rsd_of(it.pt.rss, it.ndf);
            rec.rel_rss = old.rss > 0.0 ? (old.rss - it.pt.rss) / old.rss : 0.0;
            rec.forecast = fn > 0.0 ? forecast / fn : 0.0;
            rec.forecast_checked = fc_checked;
            rec.rel_par = rel;
            rec.par_checked = !t.constrained;
            rec.par.assign(it.pt.x.data(), it.pt.x.data() + it.pt.x.size());
            it.out.trace.push_back(rec);
            it.out.iterations = number;
            if (it.pt.rss == 0.0) return Stop::ExactZero;
            const bool rss_conv = fc_checked && rec.forecast <= it.out.stopss;
            const bool par_conv = rec.par_checked && rel <= it.out.stopp;
            if (rss_conv && par_conv) return Stop::BothConvergence;
            if (rss_conv) return Stop::RssConvergence;
            if (par_conv) return Stop::ParameterConvergence;
            // Singular convergence: no step of the parameters' own size can
            // reduce the RSS by more than the tolerance.
            const double big = (it.d.cwiseProduct(it.pt.x)).norm();
            if (big > 0.0) {
                const TrustStep t1 = trust_step(next.gn, big), t2 = trust_step(next.aug, big);
                const double most = std::max(t1.constrained ? t1.pred : 0.0, t2.constrained ? t2.pred : 0.0);
                if ((t1.constrained || t2.constrained) && most <= it.out.stopss * fn) return Stop::Singular;
            }
            return Stop::None;
        }
        if (!switched && std::isfinite(fnew) && std::abs(poth - ared) < std::abs(pcur - ared)) {
            // The other model forecast this step better: try it in the same region.
            switched = true;
            it.augmented = !it.augmented;
            continue;
        }
        double factor = 0.1;
        if (std::isfinite(fnew) && pcur > ared) factor = std::clamp(0.5 * pcur / (pcur - ared), 0.1, 0.5);
        it.radius = factor * t.s.norm();
        if (rel <= 100.0 * eps) {
            if (it.central) return Stop::False;
            // The forward differences may be what stalls the iteration:
            // go on with central differences before giving up.
            it.central = true;
            if (!derivatives(it)) return Stop::DerivativeFailed;
            m = build_models(it.pt, it.S, it.d);
            it.radius = it.last_step > 0.0 ? it.last_step : it.out.delta;
            switched = false;
        }
    }
}

}  // namespace

Fit fit(const Problem& p) {
    Fit out;
    out.argument_errors = check_arguments(p);
    out.par.assign(p.par, p.par + std::max(p.npar, 0));
    settings(p, out);
    if (!out.argument_errors.empty()) {
        out.error = 1;
        return out;
    }
    out.estimated = estimated(p);
    out.npare = static_cast<int>(out.estimated.size());
    const int n = p.n, np = out.npare;
    Evaluator ev(p, out.estimated);
    Iterate it(ev, out);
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
    out.nnzw = 0;
    for (int i = 0; i < n; ++i)
        if (p.wt[i] > 0.0) ++out.nnzw;
    it.ndf = out.nnzw - np;

    const bool ok0 = ev.call(it.pt.x, it.pt.f, it.pt.w);
    ++out.calls;
    it.pt.rss = ev.residuals(it.pt.f, it.pt.w, it.pt.r);
    out.rss_start = it.pt.rss;
    out.rsd_start = rsd_of(it.pt.rss, it.ndf);
    auto finish = [&](Stop s) {
        out.stop = s;
        out.error = error_of(s);
        out.total_calls = ev.calls();
        out.predicted.assign(it.pt.f.data(), it.pt.f.data() + n);
        out.weight.assign(p.wt, p.wt + n);
        out.residual.resize(n);
        for (int i = 0; i < n; ++i) out.residual[i] = p.y[i] - it.pt.f(i);
        out.rss = it.pt.rss;
        out.ndf = it.ndf;
        out.rsd = rsd_of(out.rss, it.ndf);
        out.exact = out.rss == 0.0;
        return out;
    };
    if (!ok0 || !std::isfinite(it.pt.rss)) return finish(Stop::InitialRssOverflow);

    // Step sizes for the derivatives: the engine's own or the caller's.
    out.exempt_fraction = 0.1;
    out.exempt = static_cast<int>(out.exempt_fraction * n);
    out.neta = detail::estimate_neta(ev, it.pt, it.d);
    const double eta = std::pow(10.0, -out.neta);
    it.hrel.resize(np);
    if (p.stp != nullptr && p.stp[0] > 0.0) {
        out.steps.resize(np);
        for (int j = 0; j < np; ++j) {
            const double st = p.stp[out.estimated[j] - 1];
            out.steps[j].step = st > 0.0 ? st : 2.0 * std::sqrt(eta);
        }
    } else {
        out.steps = detail::select_steps(ev, it.pt, it.d, eta, out.exempt);
    }
    for (int j = 0; j < np; ++j) {
        out.steps[j].index = out.estimated[j];
        out.steps[j].start = it.pt.x(j);
        out.steps[j].scale = out.scale[j];
        it.hrel(j) = out.steps[j].step;
    }
    const bool jac_ok = detail::jacobian(ev, it.pt, it.hrel, it.d);
    it.S.setZero(np, np);
    if (it.pt.rss == 0.0) {
        // Exact at the start: the report still wants the degrees of freedom
        // and the condition number at the solution.
        if (!jac_ok) return finish(Stop::ExactZero);
        out.stop = Stop::ExactZero;
        detail::statistics(ev, it.pt, it.d, it.S, out);
        out.total_calls = ev.calls();
        return out;
    }
    if (!jac_ok) return finish(Stop::DerivativeFailed);
    it.norm0 = it.pt.J.colwise().norm().transpose();
    it.radius = out.delta;

    Stop stop = Stop::None;
    for (int k = 1; stop == Stop::None; ++k) {
        stop = iteration(it, k);
        if (stop == Stop::None && k >= out.mit) stop = Stop::IterationLimit;
    }
    out.stop = stop;
    out.error = error_of(stop);
    detail::statistics(ev, it.pt, it.d, it.S, out);
    out.total_calls = ev.calls();
    return out;
}

}  // namespace lsq
