/*
 * Turns the final point of a fit into its reported figures: residuals, sums of squares, condition
 * number, covariance matrix, standard deviations and confidence limits. statistics() drives the
 * work: fill_result copies the point and sets the per-observation deviations to NaN, the
 * derivatives are refined where a covariance is wanted, and covariance() then feeds per_parameter.
 * Each stage reads what the earlier ones left in the Fit, so their order matters, and an early
 * return leaves the later fields as they were.
 */
#include <cmath>
#include <limits>

#include <boost/math/distributions/students_t.hpp>

#include "lsq/detail/derivatives.hpp"
#include "lsq/detail/statistics.hpp"

namespace lsq::detail {

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double eps = std::numeric_limits<double>::epsilon();

// Weighted sum of squares of the observations about their weighted mean.
double about_mean(const double* y, const VectorXd& w) {
    double sw = 0.0, swy = 0.0;
    for (int i = 0; i < w.size(); ++i) {
        sw += w(i);
        swy += w(i) * y[i];
    }
    // Without any weight there is no mean to form. With y = 1, 3 and weights 1, 3 the mean is 10 /
    // 4 = 2.5 and the sum is 2.25 + 0.75 = 3.
    if (sw <= 0.0) return 0.0;
    const double mean = swy / sw;
    double ss = 0.0;
    for (int i = 0; i < w.size(); ++i) ss += w(i) * (y[i] - mean) * (y[i] - mean);
    return ss;
}

// Condition number of J with its columns scaled to unit length, so that it
// does not depend on the units of the parameters.
double condition(const MatrixXd& J) {
    MatrixXd Jn = J;
    for (int j = 0; j < Jn.cols(); ++j) {
        const double c = Jn.col(j).norm();
        // A zero column stays zero instead of turning into NaN, and shows up as a huge or infinite
        // condition number.
        if (c > 0.0) Jn.col(j) /= c;
    }
    Eigen::JacobiSVD<MatrixXd> svd(Jn);
    const VectorXd sv = svd.singularValues();
    const double smin = sv(sv.size() - 1);
    return smin > 0.0 ? sv(0) / smin : std::numeric_limits<double>::infinity();
}

// (J'J)^-1 by the QR factors of J; false when J is rank deficient.
bool inverse_gn(const MatrixXd& J, MatrixXd& inv) {
    Eigen::ColPivHouseholderQR<MatrixXd> qr(J);
    const int p = static_cast<int>(J.cols());
    // This also turns away a J with fewer rows than columns, for which the p by p corner below
    // would not exist.
    if (qr.rank() < p) return false;
    const MatrixXd R = qr.matrixR().topLeftCorner(p, p).triangularView<Eigen::Upper>();
    const MatrixXd Rinv = R.triangularView<Eigen::Upper>().solve(MatrixXd::Identity(p, p));
    const MatrixXd P = qr.colsPermutation();
    // With J P = Q R, J'J equals P R'R P', so its inverse needs only R. Forming J'J itself would
    // square the condition number.
    inv = P * (Rinv * Rinv.transpose()) * P.transpose();
    return inv.allFinite();
}

// The variance-covariance matrix in the form `form` (1 to 3): s^2 (J'J)^-1,
// s^2 H^-1 or s^2 H^-1 (J'J) H^-1.
bool covariance(int form, const MatrixXd& J, const MatrixXd& S, double s2, MatrixXd& V) {
    MatrixXd gninv;
    if (form == 1) {
        if (!inverse_gn(J, gninv)) return false;
        V = s2 * gninv;
        return true;
    }
    const MatrixXd JtJ = J.transpose() * J;
    const MatrixXd H = JtJ + S;
    if (form == 2) {
        Eigen::LLT<MatrixXd> llt(H);
        if (llt.info() != Eigen::Success) return false;  // not a minimum
        V = s2 * llt.solve(MatrixXd::Identity(H.rows(), H.cols()));
    } else {
        // This form needs H to be invertible but not positive definite, so an indefinite H can
        // pass here where form 2 fails.
        Eigen::FullPivLU<MatrixXd> lu(H);
        if (!lu.isInvertible()) return false;
        const MatrixXd Hinv = lu.inverse();
        V = s2 * Hinv * JtJ * Hinv;
    }
    V = 0.5 * (V + V.transpose());
    return V.allFinite();
}

void fill_result(const Problem& p, const Point& pt, Fit& out) {
    const int n = p.n;
    // estimated holds parameter numbers counted from 1; parameters not listed there keep their
    // value in par.
    for (std::size_t k = 0; k < out.estimated.size(); ++k) out.par[out.estimated[k] - 1] = pt.x(k);
    out.predicted.assign(pt.f.data(), pt.f.data() + n);
    out.weight.assign(pt.w.data(), pt.w.data() + n);
    out.residual.resize(n);
    for (int i = 0; i < n; ++i) out.residual[i] = p.y[i] - pt.f(i);
    out.rss = pt.rss;
    out.nnzw = 0;
    for (int i = 0; i < n; ++i)
        if (pt.w(i) > 0.0) ++out.nnzw;
    out.ndf = out.nnzw - out.npare;
    // With no degrees of freedom left, the plain root of rss avoids a division by zero or by a
    // negative count.
    out.rsd = out.ndf > 0 ? std::sqrt(out.rss / out.ndf) : std::sqrt(out.rss);
    out.ss_about_mean = about_mean(p.y, pt.w);
    out.exact = out.rss <= rounding_level(p.y, pt.w);
    // NaN marks a value that was not computed; per_parameter overwrites those it can.
    out.sd_pred.assign(n, nan);
    out.sd_res.assign(n, nan);
    out.std_res.assign(n, nan);
}

// Standard deviations, confidence limits, and the per-observation values.
void per_parameter(const Problem& p, const MatrixXd& Jf, Fit& out) {
    const int np = out.npare, n = p.n;
    // Needs ndf above zero, which want_cov in statistics() ensures.
    const double s2 = out.rss / out.ndf;
    boost::math::students_t dist(out.ndf);
    // 0.975 leaves 2.5% in each tail, so the limits are two-sided 95% ones; with 10 degrees of
    // freedom t is about 2.23.
    const double t = boost::math::quantile(dist, 0.975);
    out.sd_par.resize(np);
    out.ratio.resize(np);
    out.lower.resize(np);
    out.upper.resize(np);
    for (int j = 0; j < np; ++j) {
        const double est = out.par[out.estimated[j] - 1];
        out.sd_par[j] = std::sqrt(out.cov(j, j));
        out.ratio[j] = est / out.sd_par[j];
        out.lower[j] = est - t * out.sd_par[j];
        out.upper[j] = est + t * out.sd_par[j];
    }
    bool nc = false;
    for (int i = 0; i < n; ++i) {
        const VectorXd row = Jf.row(i).transpose();
        const double vpred = std::max(row.dot(out.cov * row), 0.0);
        out.sd_pred[i] = std::sqrt(vpred);
        const double w = out.weight[i];
        if (!(w > 0.0)) continue;  // a zero weight: nothing to standardise
        // The variance of a residual is that of the observation less that of its prediction. Where
        // an observation alone fixes its prediction the two cancel to rounding, and the residual
        // stays NaN.
        const double vres = s2 / w - vpred;
        if (vres <= 16.0 * eps * s2 / w) {
            nc = true;
            continue;
        }
        out.sd_res[i] = std::sqrt(vres);
        out.std_res[i] = out.residual[i] / out.sd_res[i];
    }
    if (nc) out.error = ResidualsNotStandardized;
}

}  // namespace

double rounding_level(const double* y, const VectorXd& w) {
    double big = 0.0;
    int nnzw = 0;
    for (int i = 0; i < w.size(); ++i) {
        big = std::max(big, w(i) * y[i] * y[i]);
        if (w(i) > 0.0) ++nnzw;
    }
    // Allows each weighted observation an error of 4 eps, squared as in rss: 100 observations with
    // a largest w y^2 of 1 give 1600 eps^2, about 7.9e-29.
    return std::max(nnzw, 1) * 16.0 * eps * eps * big;
}

void statistics(Evaluator& ev, Point& pt, const VectorXd& d, const MatrixXd& S, bool accurate,
                Fit& out) {
    const Problem& p = ev.problem();
    fill_result(p, pt, out);
    // The derivative calls left the weights of a perturbed point in the
    // caller's array: the weights at the solution go back (again below,
    // after the statistics' own calls).
    ev.restore_weights(pt.w);
    const bool jac_ok = out.error != ArgumentsRejected && pt.Jf.rows() == p.n;
    if (!jac_ok) return;
    // The rss of an exact fit is rounding noise, so no variance is drawn from it.
    const bool want_cov = out.error == Converged && out.ndf > 0 && !out.exact;
    ev.count_for(&Calls::statistics);
    MatrixXd S2 = S;
    bool s2_ok = true;
    const double eta = std::pow(10.0, -out.neta);
    if (want_cov && (out.ivaprx == 2 || out.ivaprx == 3)) s2_ok = second_order(ev, pt, d, eta, S2);
    // The call stands left of the && so that it runs even when second_order has failed.
    if (want_cov && !accurate) s2_ok = central_jacobian(ev, pt, d, eta) && s2_ok;
    ev.restore_weights(pt.w);
    MatrixXd J = pt.Jf;
    // Scales the rows to the Jacobian of the weighted residuals sqrt(w) (y - f), hence the minus
    // sign, which cancels in J'J.
    for (int i = 0; i < p.n; ++i) J.row(i) *= -std::sqrt(std::max(pt.w(i), 0.0));
    out.condition = condition(J);
    if (!want_cov) return;
    // Values 4 to 6 reuse forms 1 to 3, so 5 gives 4 % 3 + 1 = 2, but with S as passed in, since
    // second_order runs only for 2 and 3.
    const int form = (out.ivaprx - 1) % 3 + 1;
    const bool ok = s2_ok && covariance(form, J, S2, out.rss / out.ndf, out.cov);
    // per_parameter takes roots of these variances and divides by them, so each must be above
    // zero.
    out.covariance_ok = ok && (out.cov.diagonal().array() > 0.0).all();
    if (!out.covariance_ok) {
        out.error = CovarianceFailed;
        return;
    }
    per_parameter(p, pt.Jf, out);
}

}  // namespace lsq::detail
