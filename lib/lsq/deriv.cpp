#include <algorithm>
#include <cmath>
#include <limits>

#include "lsq/detail/derivatives.hpp"

namespace lsq::detail {

Evaluator::Evaluator(const Problem& p, const std::vector<int>& est)
    : p_(p), est_(est), full_(p.par, p.par + p.npar) {}

void Evaluator::full(const Eigen::VectorXd& x, std::vector<double>& par) const {
    par.assign(p_.par, p_.par + p_.npar);
    for (std::size_t k = 0; k < est_.size(); ++k) par[est_[k] - 1] = x(k);
}

std::vector<Evaluator::Ahead>::iterator Evaluator::found(const std::vector<double>& par) {
    const auto same = [&](const Ahead& a) {
        return std::memcmp(a.par.data(), par.data(), par.size() * sizeof(double)) == 0;
    };
    return std::find_if(ahead_.begin(), ahead_.end(), same);
}

void Evaluator::ahead(const std::vector<Eigen::VectorXd>& xs) {
    if (p_.batch == nullptr || xs.empty()) {
        ahead_.clear();
        return;
    }
    std::vector<Ahead> next(xs.size());
    std::vector<const double*> par;
    std::vector<double*> predicted;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        full(xs[k], next[k].par);
        if (const auto known = found(next[k].par); known != ahead_.end()) {
            next[k].predicted = std::move(known->predicted);
            continue;
        }
        next[k].predicted.resize(p_.n);
        par.push_back(next[k].par.data());
        predicted.push_back(next[k].predicted.data());
    }
    ahead_ = std::move(next);
    if (!par.empty()) p_.batch->predict(static_cast<int>(par.size()), par.data(), predicted.data());
}

bool Evaluator::call(const Eigen::VectorXd& x, Eigen::VectorXd& f, Eigen::VectorXd& w) {
    for (std::size_t k = 0; k < est_.size(); ++k) full_[est_[k] - 1] = x(k);
    f.resize(p_.n);
    w.resize(p_.n);
    if (p_.batch == nullptr) {
        p_.model(full_.data(), p_.npar, p_.xm, p_.n, p_.m, p_.ixm, f.data(), p_.wt);
    } else {
        // The same parameters bit for bit: the values computed ahead are this call's.
        if (const auto known = found(full_); known != ahead_.end()) {
            std::copy(known->predicted.begin(), known->predicted.end(), f.data());
        } else {
            const double* par = full_.data();
            double* predicted = f.data();
            p_.batch->predict(1, &par, &predicted);
        }
        p_.batch->complete(full_.data(), f.data(), p_.wt);
    }
    ++(calls_.*purpose_);
    // The model routine may have changed the weights: read them afresh.
    for (int i = 0; i < p_.n; ++i) w(i) = p_.wt[i];
    return f.allFinite() && w.allFinite() && weighted(w) >= static_cast<int>(est_.size());
}

double Evaluator::residuals(const Eigen::VectorXd& f, const Eigen::VectorXd& w,
                            Eigen::VectorXd& r) const {
    r.resize(p_.n);
    for (int i = 0; i < p_.n; ++i) r(i) = std::sqrt(std::max(w(i), 0.0)) * (p_.y[i] - f(i));
    return r.squaredNorm();
}

void Evaluator::restore_weights(const Eigen::VectorXd& w) const {
    for (int i = 0; i < p_.n; ++i) p_.wt[i] = w(i);
}

namespace {

double binomial(int n, int k) {
    double b = 1.0;
    for (int i = 1; i <= k; ++i) b = b * (n - k + i) / i;
    return b;
}

// The noise of one observation's values along the line, relative to the
// base value: the root mean square of the differences of order 4 and 5,
// each divided by what it multiplies the variance of independent noise by.
double relative_noise(Eigen::VectorXd diff, double base) {
    const int K = static_cast<int>(diff.size()) - 1;
    double var = 0.0;
    int levels = 0;
    for (int order = 1; order <= K; ++order) {
        Eigen::VectorXd next(diff.size() - 1);
        for (int k = 0; k + 1 < diff.size(); ++k) next(k) = diff(k + 1) - diff(k);
        diff = next;
        if (order >= 4) {
            var += diff.squaredNorm() / diff.size() / binomial(2 * order, order);
            ++levels;
        }
    }
    return std::sqrt(var / levels) / base;
}

}  // namespace

namespace {
constexpr int noise_K = 5;        // points beyond the base point
constexpr double noise_h = 1e-6;  // relative perturbation per point
}  // namespace

std::vector<Eigen::VectorXd> noise_points(const Eigen::VectorXd& x, const Eigen::VectorXd& d) {
    std::vector<Eigen::VectorXd> xs(noise_K, Eigen::VectorXd(x.size()));
    for (int k = 1; k <= noise_K; ++k)
        for (int j = 0; j < x.size(); ++j) xs[k - 1](j) = x(j) + k * noise_h * typical(x(j), d(j));
    return xs;
}

int estimate_neta(Evaluator& ev, const Point& pt, const Eigen::VectorXd& d, bool* measured,
                  NoiseLine* line) {
    if (measured != nullptr) *measured = false;
    constexpr int K = noise_K;
    constexpr double h = noise_h;
    const int n = ev.n();
    Eigen::MatrixXd F(n, K + 1), R(n, K + 1);
    F.col(0) = pt.f;
    R.col(0) = pt.r;
    const std::vector<Eigen::VectorXd> xs = noise_points(pt.x, d);
    const CallsAhead ahead(ev, xs);
    Eigen::VectorXd f, w, r;
    for (int k = 1; k <= K; ++k) {
        if (!ev.call(xs[k - 1], f, w)) return 1;  // not measured: the coarsest value
        F.col(k) = f;
        ev.residuals(f, w, r);
        R.col(k) = r;
    }
    if (line != nullptr) {
        line->h = h;
        line->f = F;
        line->r = R;
    }
    // Differences of order 4 and 5 of a smooth function at this spacing are
    // far below rounding, so what they show is the noise of the values.
    std::vector<double> rel;
    for (int i = 0; i < n; ++i) {
        if (pt.f(i) == 0.0) continue;
        double noise = relative_noise(F.row(i).transpose(), std::abs(pt.f(i)));
        // Values so large that their squared differences overflow: the same
        // table of the values relative to the base value.
        if (!std::isfinite(noise))
            noise = relative_noise(F.row(i).transpose() / std::abs(pt.f(i)), 1.0);
        if (std::isfinite(noise)) rel.push_back(noise);
    }
    if (rel.empty()) return 15;
    if (measured != nullptr) *measured = true;
    std::nth_element(rel.begin(), rel.begin() + rel.size() / 2, rel.end());
    const double eta = std::max(rel[rel.size() / 2], std::numeric_limits<double>::epsilon());
    // In double before the conversion: the digits of a huge noise are far below 1.
    return static_cast<int>(std::clamp(std::floor(-std::log10(eta)), 1.0, 15.0));
}

namespace {

struct Trial {
    int failures = 0, curvature = 0;
    std::vector<int> rows;
    Eigen::VectorXd jf, jr;  // the forward-difference column of the step
};

// Steps below this (relative) have a truncation error far below the
// rounding of the values unless the curvature is extreme: no second point.
constexpr double curvature_step = 1e-6;
// An observation's change below this part of the column's largest change
// makes an error of the derivative too small to matter, noise or not.
constexpr double negligible = 1e-6;

// The observations at which forward differences with the changes f1 - f0
// are unreliable: the change is lost in the noise, or (for a step long
// enough to tell, f2 at twice the step) the second difference shows the
// truncation error is large.
void failures(const Point& pt, const Eigen::VectorXd& f1, const Eigen::VectorXd& f2, double eta,
              Trial& t) {
    const double biggest = (f1 - pt.f).cwiseAbs().maxCoeff();
    for (int i = 0; i < pt.f.size(); ++i) {
        if (!(pt.w(i) > 0.0)) continue;
        const double d1 = f1(i) - pt.f(i);
        const double d2 = f2(i) - 2.0 * f1(i) + pt.f(i);
        const double noise = eta * std::max(std::abs(pt.f(i)), std::abs(f1(i)));
        bool fail = false;
        if (std::abs(d1) <= 100.0 * noise && noise > negligible * biggest) fail = true;
        else if (std::abs(d2) > 0.1 * std::abs(d1)) { fail = true; ++t.curvature; }
        if (fail) {
            ++t.failures;
            t.rows.push_back(i + 1);
        }
    }
}

// Forward differences at step h and their failures.
bool try_step(Evaluator& ev, const Point& pt, int j, double h, double eta, Trial& t,
              bool curvature) {
    Eigen::VectorXd x = pt.x, f1, f2, w1, w2, r1;
    x(j) = pt.x(j) + h;
    const double h1 = x(j) - pt.x(j);  // the step as represented
    if (!ev.call(x, f1, w1)) return false;
    if (curvature) {
        x(j) = pt.x(j) + 2.0 * h;
        if (!ev.call(x, f2, w2)) return false;
    } else {
        f2 = 2.0 * f1 - pt.f;  // no second difference
    }
    t = Trial{};
    ev.residuals(f1, w1, r1);
    t.jf = (f1 - pt.f) / h1;
    t.jr = (r1 - pt.r) / h1;
    failures(pt, f1, f2, eta, t);
    return true;
}

// The first try of the one estimated parameter without a model call: the
// noise line runs along it, and its derivative there (second order from
// the points at 2 and 4 spacings, whose truncation error at a spacing of
// 1e-6 is far below the rounding) predicts the changes of the step. Only
// when the line's derivative is the more accurate one: its rounding error,
// 2 eta / spacing, below the forward difference's, sqrt(eta).
bool line_step(const Point& pt, const NoiseLine& line, const Eigen::VectorXd& d, double h,
               double eta, Trial& t) {
    if (pt.x.size() != 1 || line.f.cols() < 5) return false;
    if (!(2.0 * eta / line.h < std::sqrt(eta))) return false;
    const double spacing = line.h * typical(pt.x(0), d(0));
    t = Trial{};
    t.jf = (-3.0 * line.f.col(0) + 4.0 * line.f.col(2) - line.f.col(4)) / (4.0 * spacing);
    t.jr = (-3.0 * line.r.col(0) + 4.0 * line.r.col(2) - line.r.col(4)) / (4.0 * spacing);
    if (!t.jf.allFinite() || !t.jr.allFinite()) return false;
    const Eigen::VectorXd f1 = pt.f + h * t.jf;
    failures(pt, f1, 2.0 * f1 - pt.f, eta, t);
    return true;
}

// The trial vectors of the first step of every parameter, which do not
// depend on each other: x + h and, for a step long enough to tell the
// curvature, x + 2h, unless the noise line gives the first try.
std::vector<Eigen::VectorXd> first_steps(const Point& pt, const Eigen::VectorXd& d, double eta,
                                         const NoiseLine* line) {
    std::vector<Eigen::VectorXd> xs;
    const double hrel = 2.0 * std::sqrt(eta);
    for (int j = 0; j < pt.x.size(); ++j) {
        const double h = hrel * typical(pt.x(j), d(j));
        Trial t;
        if (line != nullptr && hrel < curvature_step && line_step(pt, *line, d, h, eta, t)) continue;
        Eigen::VectorXd x = pt.x;
        x(j) = pt.x(j) + h;
        xs.push_back(x);
        if (hrel >= curvature_step) {
            x(j) = pt.x(j) + 2.0 * h;
            xs.push_back(x);
        }
    }
    return xs;
}

}  // namespace

std::vector<StepSize> select_steps(Evaluator& ev, Point& pt, const Eigen::VectorXd& d,
                                   double eta, int exempt, const NoiseLine* line) {
    const int p = static_cast<int>(pt.x.size());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    pt.Jf.setConstant(ev.n(), p, nan);
    pt.J.setConstant(ev.n(), p, nan);
    std::vector<StepSize> out(p);
    const CallsAhead ahead(ev, first_steps(pt, d, eta, line));
    for (int j = 0; j < p; ++j) {
        const double typ = typical(pt.x(j), d(j));
        double hrel = 2.0 * std::sqrt(eta);
        double best_h = hrel;
        Trial best;
        best.failures = -1;
        int direction = 0;
        for (int round = 0; round < 4; ++round) {
            Trial t;
            const bool from_line = round == 0 && line != nullptr && hrel < curvature_step &&
                                   line_step(pt, *line, d, hrel * typ, eta, t);
            if (!from_line && !try_step(ev, pt, j, hrel * typ, eta, t, hrel >= curvature_step))
                break;
            if (best.failures < 0 || t.failures < best.failures) {
                best = t;
                best_h = hrel;
            } else {
                break;  // no better than the step before: further ones will not be either
            }
            if (t.failures <= exempt) break;
            // Mostly noise: a longer step; mostly curvature: a shorter one.
            const int dir = (t.curvature * 2 < t.failures) ? 1 : -1;
            if (direction != 0 && dir != direction) break;
            direction = dir;
            hrel = dir > 0 ? hrel * 10.0 : hrel / 10.0;
            if (hrel > 0.1 || hrel < eta) break;
        }
        StepSize& s = out[j];
        s.step = best_h;
        s.failures = std::max(best.failures, 0);
        s.exceeds = s.failures > exempt;
        s.curvature = s.failures > 0 && best.curvature == best.failures;
        if (s.exceeds) s.rows = best.rows;
        if (best.failures >= 0) {
            pt.Jf.col(j) = best.jf;
            pt.J.col(j) = best.jr;
        }
    }
    return out;
}

std::vector<Eigen::VectorXd> forward_points(const Eigen::VectorXd& x, const Eigen::VectorXd& hrel,
                                            const Eigen::VectorXd& d) {
    std::vector<Eigen::VectorXd> xs(x.size(), x);
    for (int j = 0; j < x.size(); ++j) xs[j](j) = x(j) + hrel(j) * typical(x(j), d(j));
    return xs;
}

bool jacobian(Evaluator& ev, Point& pt, const Eigen::VectorXd& hrel, const Eigen::VectorXd& d) {
    const int n = ev.n();
    const int p = static_cast<int>(pt.x.size());
    pt.Jf.resize(n, p);
    pt.J.resize(n, p);
    const CallsAhead ahead(ev, forward_points(pt.x, hrel, d));
    Eigen::VectorXd x = pt.x, f, w, r;
    for (int j = 0; j < p; ++j) {
        x(j) = pt.x(j) + hrel(j) * typical(pt.x(j), d(j));
        const double h = x(j) - pt.x(j);  // the step as represented
        if (!ev.call(x, f, w)) return false;
        x(j) = pt.x(j);
        // The residuals with the weights of this call, so that weights the
        // model revises with the parameters are part of the derivative.
        ev.residuals(f, w, r);
        pt.Jf.col(j) = (f - pt.f) / h;
        pt.J.col(j) = (r - pt.r) / h;
    }
    return pt.J.allFinite() && pt.Jf.allFinite();
}

namespace {

// The trial vectors of central differences at steps h, in the order of
// central_at's calls.
void central_points(const Eigen::VectorXd& x0, const Eigen::VectorXd& h,
                    std::vector<Eigen::VectorXd>& xs) {
    for (int j = 0; j < x0.size(); ++j) {
        Eigen::VectorXd x = x0;
        x(j) = x0(j) + h(j);
        xs.push_back(x);
        x(j) = x0(j) - h(j);
        xs.push_back(x);
    }
}

// The central differences' steps at x.
Eigen::VectorXd central_steps(const Eigen::VectorXd& x, const Eigen::VectorXd& d, double eta) {
    Eigen::VectorXd h(x.size());
    for (int j = 0; j < x.size(); ++j) h(j) = std::cbrt(eta) * typical(x(j), d(j));
    return h;
}

// Central differences at steps h (one per parameter) of the model values
// and of the weighted residuals.
bool central_at(Evaluator& ev, const Point& pt, const Eigen::VectorXd& h, Eigen::MatrixXd& Jf,
                Eigen::MatrixXd& Jr) {
    const int p = static_cast<int>(pt.x.size());
    Jf.resize(ev.n(), p);
    Jr.resize(ev.n(), p);
    Eigen::VectorXd x = pt.x, fp, fm, w, rp, rm;
    for (int j = 0; j < p; ++j) {
        x(j) = pt.x(j) + h(j);
        const double hp = x(j) - pt.x(j);
        if (!ev.call(x, fp, w)) return false;
        ev.residuals(fp, w, rp);
        x(j) = pt.x(j) - h(j);
        const double hm = pt.x(j) - x(j);
        if (!ev.call(x, fm, w)) return false;
        ev.residuals(fm, w, rm);
        x(j) = pt.x(j);
        Jf.col(j) = (fp - fm) / (hp + hm);
        Jr.col(j) = (rp - rm) / (hp + hm);
    }
    return Jf.allFinite() && Jr.allFinite();
}

}  // namespace

std::vector<Eigen::VectorXd> central_points(const Eigen::VectorXd& x, const Eigen::VectorXd& d,
                                            double eta) {
    std::vector<Eigen::VectorXd> xs;
    central_points(x, central_steps(x, d, eta), xs);
    return xs;
}

bool central_jacobian(Evaluator& ev, Point& pt, const Eigen::VectorXd& d, double eta,
                      bool extrapolate) {
    const Eigen::VectorXd h = central_steps(pt.x, d, eta);
    std::vector<Eigen::VectorXd> xs;
    central_points(pt.x, h, xs);
    if (extrapolate) central_points(pt.x, 0.5 * h, xs);
    const CallsAhead ahead(ev, xs);
    Eigen::MatrixXd F1, R1;
    if (!central_at(ev, pt, h, F1, R1)) return false;
    if (extrapolate) {
        // Richardson: the h^2 term of the error cancels between h and h/2.
        Eigen::MatrixXd F2, R2;
        if (!central_at(ev, pt, 0.5 * h, F2, R2)) return false;
        F1 = (4.0 * F2 - F1) / 3.0;
        R1 = (4.0 * R2 - R1) / 3.0;
    }
    pt.Jf = F1;
    pt.J = R1;
    return true;
}

bool second_order(Evaluator& ev, const Point& pt, const Eigen::VectorXd& d, double eta,
                  Eigen::MatrixXd& S) {
    const int n = ev.n();
    const int p = static_cast<int>(pt.x.size());
    const double hrel = std::cbrt(eta);
    Eigen::VectorXd h(p);
    Eigen::MatrixXd Fj(n, p);
    Eigen::VectorXd x = pt.x, f, w;
    // Every point is known before the first call: the steps first.
    for (int j = 0; j < p; ++j) h(j) = (pt.x(j) + hrel * typical(pt.x(j), d(j))) - pt.x(j);
    std::vector<Eigen::VectorXd> xs;
    for (int j = 0; j < p; ++j) {
        xs.push_back(pt.x);
        xs.back()(j) = pt.x(j) + hrel * typical(pt.x(j), d(j));
    }
    for (int j = 0; j < p; ++j)
        for (int k = j; k < p; ++k) {
            xs.push_back(pt.x);
            xs.back()(j) += h(j);
            xs.back()(k) += h(k);
        }
    const CallsAhead ahead(ev, xs);
    for (int j = 0; j < p; ++j) {
        x(j) = pt.x(j) + hrel * typical(pt.x(j), d(j));
        h(j) = x(j) - pt.x(j);
        if (!ev.call(x, f, w)) return false;
        Fj.col(j) = f;
        x(j) = pt.x(j);
    }
    S.setZero(p, p);
    for (int j = 0; j < p; ++j) {
        for (int k = j; k < p; ++k) {
            x = pt.x;
            x(j) += h(j);
            x(k) += h(k);
            if (!ev.call(x, f, w)) return false;
            double s = 0.0;
            for (int i = 0; i < n; ++i) {
                const double d2f = (f(i) - Fj(i, j) - Fj(i, k) + pt.f(i)) / (h(j) * h(k));
                // r_i = sqrt(w_i)(y_i - f_i), so r_i Hess(r_i) = -w_i (y_i - f_i) Hess(f_i)
                s -= pt.w(i) * (ev.problem().y[i] - pt.f(i)) * d2f;
            }
            S(j, k) = S(k, j) = s;
        }
    }
    return S.allFinite();
}

}  // namespace lsq::detail
