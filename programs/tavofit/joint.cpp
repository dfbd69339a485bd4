/*
 * Repeats model runs around the estimates of fits that have ended to find how an error made in one
 * reach spreads into the reaches fitted after it. The per-fit records feed joint_sd, which fills a
 * lower triangle of derivative blocks, passes it to sequential_covariance and takes the roots of
 * the diagonal; write_joint then sets these beside the engine's own figures. All model runs share
 * one run state and one fit state, so both are overwritten on the way, and the model arrays must
 * be put back before each run.
 */
#include "joint.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include <boost/math/distributions/students_t.hpp>

#include "fitparams.hpp"
#include "lsq/fit.hpp"
#include "model.hpp"
#include "summary.hpp"

using Eigen::MatrixXd;

// Copies the values out because fs.obs is reused for the next reach, so call this before another
// block is read. The observation arrays count from 1 and the vectors from 0: obs.y(1) becomes
// g.y[0].
GroupFit group_fit(const FitState& fs, int r, const lsq::Fit& fit) {
    GroupFit g;
    g.reach = r;
    g.segfirst = fs.segfirst;
    g.seglast = fs.seglast;
    g.nfit = fs.nfit;
    g.tfit = fs.tfit;
    const Observations& obs = fs.obs;
    for (int i = 1; i <= obs.N; ++i) {
        g.xm.push_back(obs.xm(i));
        g.y.push_back(obs.y(i));
        g.obsseg.push_back(obs.obsseg(i));
        g.obsfrac.push_back(obs.obsfrac(i));
    }
    g.weight = fit.weight;
    std::copy(fit.par.begin(), fit.par.end(), g.par.begin());
    g.estimated = fit.estimated;
    g.rss = fit.rss;
    g.ndf = fit.ndf;
    g.covariance_ok = fit.covariance_ok;
    g.sd = fit.sd_par;
    return g;
}

namespace {

// The arrays that setup writes, to put back after the derivatives.
struct Snapshot {
    explicit Snapshot(const RunState& rs)
        : dface(rs.dface), area(rs.area), area2(rs.area2), alpha(rs.alpha), lambda(rs.lambda),
          lambda2(rs.lambda2), lamhat(rs.lamhat), lamhat2(rs.lamhat2), rholam(rs.rholam),
          kd(rs.kd) {}
    void restore(RunState& rs) const {
        rs.dface = dface, rs.area = area, rs.area2 = area2, rs.alpha = alpha;
        rs.lambda = lambda, rs.lambda2 = lambda2, rs.lamhat = lamhat, rs.lamhat2 = lamhat2;
        rs.rholam = rholam, rs.kd = kd;
    }
    Array1<double> dface, area, area2, alpha;
    Array2<double> lambda, lambda2, lamhat, lamhat2, rholam, kd;
};

// The fit state of fit h, for a model run of its domain at its observations.
void enter(FitState& fs, const GroupFit& h) {
    fs.segfirst = h.segfirst;
    fs.seglast = h.seglast;
    fs.ireach = h.reach;
    fs.nfit = h.nfit;
    fs.tfit = h.tfit;
    Observations& obs = fs.obs;
    // The arrays keep their full length; only entries 1..N are valid, and what an earlier, longer
    // fit left beyond N is ignored.
    obs.N = static_cast<int>(h.y.size());
    for (int i = 1; i <= obs.N; ++i) {
        obs.xm(i) = h.xm[i - 1];
        obs.y(i) = h.y[i - 1];
        obs.obsseg(i) = h.obsseg[i - 1];
        obs.obsfrac(i) = h.obsfrac[i - 1];
    }
}

// The weighted derivatives of fit h's predicted values with respect to the
// parameters of fit g, by central differences at the estimates.
MatrixXd block(RunState& rs, FitState& fs, const Snapshot& base, const GroupFit& h,
               const GroupFit& g) {
    const int n = static_cast<int>(h.y.size());
    MatrixXd J(n, static_cast<int>(g.estimated.size()));
    std::vector<double> up(n), down(n);
    for (std::size_t k = 0; k < g.estimated.size(); ++k) {
        const int j = g.estimated[k];
        const double b = g.par[j - 1];
        // The step is relative, so an estimate of 0.5 moves by 5e-5. Zero takes 1e-4 instead,
        // which keeps the divisor 2 * step from vanishing.
        const double step = 1e-4 * (b != 0.0 ? std::fabs(b) : 1.0);
        for (auto [sign, out] : {std::pair{1.0, &up}, {-1.0, &down}}) {
            // Each run writes parameters into the arrays, so without this the shift of the
            // previous run would leak into the next difference.
            base.restore(rs);
            std::array<double, NPARMAX> p = g.par;
            p[j - 1] = b + sign * step;
            // A shifted parameter of another reach goes into that reach's own segments first;
            // evaluate then writes the unshifted estimates of h into the segments of h. When g and
            // h are the same fit, evaluate writes the shifted vector itself.
            if (g.reach != h.reach) setup(rs, g.segfirst, p.data(), g.reach, fs.set.IFIXED);
            evaluate(rs, fs, g.reach == h.reach ? p.data() : h.par.data(), out->data());
        }
        // The root of the weight makes J'J the weighted normal matrix. Weight 4, up 1.2, down 1.0
        // and step 0.01 give 2 * 0.2 / 0.02 = 20.
        for (int i = 0; i < n; ++i)
            J(i, static_cast<int>(k)) =
                std::sqrt(std::max(h.weight[i], 0.0)) * (up[i] - down[i]) / (2.0 * step);
    }
    return J;
}

}  // namespace

MatrixXd sequential_covariance(const std::vector<std::vector<MatrixXd>>& J,
                               const std::vector<double>& s2) {
    // The estimate of fit h solves J_hh' (e_h - sum_{g<h} J_hg d_g) = 0 to
    // first order: d_h = P_h (e_h - sum_{g<h} J_hg d_g), P_h = (J_hh'J_hh)^-1 J_hh'.
    // So d = M e, with the rows of M built fit after fit, and
    // Cov(d) = M diag(s2_h) M'.
    const std::size_t G = J.size();
    // Running offsets of each fit in the stacked matrices: fits with 5 and 3 observations and 2
    // and 1 parameters give rows 0, 5, 8 and cols 0, 2, 3. The last entries are the total sizes.
    std::vector<int> rows(G + 1, 0), cols(G + 1, 0);
    for (std::size_t h = 0; h < G; ++h) {
        rows[h + 1] = rows[h] + static_cast<int>(J[h][h].rows());
        cols[h + 1] = cols[h] + static_cast<int>(J[h][h].cols());
    }
    MatrixXd M = MatrixXd::Zero(cols[G], rows[G]);
    // Fits must be taken in ascending order, since the rows of M for every g < h are read while
    // those of h are formed.
    for (std::size_t h = 0; h < G; ++h) {
        const MatrixXd& Jh = J[h][h];
        MatrixXd E = MatrixXd::Zero(Jh.rows(), rows[G]);
        // E expresses the errors that fit h sees in terms of all observation errors: its own at
        // first, then less what the earlier estimates contribute.
        E.middleCols(rows[h], Jh.rows()).setIdentity();
        for (std::size_t g = 0; g < h; ++g) E -= J[h][g] * M.middleRows(cols[g], J[h][g].cols());
        // Needs Jh'Jh to be invertible, which is not tested here; joint_sd admits only fits whose
        // covariance_ok is set.
        const MatrixXd P = (Jh.transpose() * Jh).ldlt().solve(Jh.transpose());
        M.middleRows(cols[h], Jh.cols()) = P * E;
    }
    Eigen::VectorXd var(rows[G]);
    for (std::size_t h = 0; h < G; ++h) var.segment(rows[h], J[h][h].rows()).setConstant(s2[h]);
    // With one observation and one parameter per fit, J00 = 1, J10 = 1, J11 = 2 and both variances
    // 4, the second row of M is (-0.5, 0.5). Its variance is 2, against 1 if the first estimate
    // were exact.
    return M * var.asDiagonal() * M.transpose();
}

std::vector<std::vector<double>> joint_sd(RunState& rs, FitState& fs,
                                          const std::vector<GroupFit>& groups) {
    // One list per group from the start, so fits that are not reached keep an empty list and
    // write_joint can index all of them.
    std::vector<std::vector<double>> sd(groups.size());
    // Up to the first fit without statistics: below it nothing can be carried.
    std::size_t G = 0;
    // A positive ndf is also what allows rss / ndf below. If the second of four fits fails the
    // test, the last three stay empty.
    while (G < groups.size() && groups[G].covariance_ok && groups[G].ndf > 0 &&
           !groups[G].estimated.empty())
        ++G;
    if (G == 0) return sd;
    const Snapshot base(rs);
    // enter overwrites these members, so they are saved here and put back below. fs.obs is not: it
    // keeps the observations of the last fit entered.
    const int segfirst = fs.segfirst, seglast = fs.seglast, ireach = fs.ireach, nfit = fs.nfit;
    const double tfit = fs.tfit;
    std::vector<std::vector<MatrixXd>> J(G);
    std::vector<double> s2(G);
    for (std::size_t h = 0; h < G; ++h) {
        enter(fs, groups[h]);
        // Two model runs per estimated parameter of g: fits with 2 and 3 parameters take 4, then 4
        // + 6, so 14 in all.
        for (std::size_t g = 0; g <= h; ++g) J[h].push_back(block(rs, fs, base, groups[h], groups[g]));
        s2[h] = groups[h].rss / groups[h].ndf;
    }
    base.restore(rs);
    fs.segfirst = segfirst, fs.seglast = seglast, fs.ireach = ireach, fs.nfit = nfit;
    fs.tfit = tfit;
    const MatrixXd C = sequential_covariance(J, s2);
    int at = 0;
    // The running index follows the column order of the blocks, fit after fit. Rounding can leave
    // a tiny negative variance, which is cut to 0 before the root.
    for (std::size_t h = 0; h < G; ++h)
        for (std::size_t k = 0; k < groups[h].estimated.size(); ++k, ++at)
            sd[h].push_back(std::sqrt(std::max(C(at, at), 0.0)));
    return sd;
}

namespace {

std::string num(double v) {
    // A value that is not finite becomes an empty field, which is how missing statistics appear in
    // the table.
    if (!std::isfinite(v)) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

}  // namespace

void write_joint(std::ostream& os, const std::vector<GroupFit>& groups,
                 const std::vector<std::vector<double>>& sd) {
    os << "reach,parameter,estimate,sd_conditional,lower95_conditional,upper95_conditional,"
          "sd_joint,lower95_joint,upper95_joint\n";
    for (std::size_t h = 0; h < groups.size(); ++h) {
        const GroupFit& g = groups[h];
        // The 0.975 quantile leaves 2.5 percent in each tail; for ndf = 10 it is about 2.228. NAN
        // passes through the arithmetic and empties all four limits.
        const double t = g.ndf > 0 ? boost::math::quantile(boost::math::students_t(g.ndf), 0.975)
                                   : NAN;
        for (std::size_t k = 0; k < g.estimated.size(); ++k) {
            const double b = g.par[g.estimated[k] - 1];
            const double sc = g.covariance_ok && k < g.sd.size() ? g.sd[k] : NAN;
            const double sj = k < sd[h].size() ? sd[h][k] : NAN;
            os << g.reach << ",\"" << parameter_name(g.estimated[k]) << "\"," << num(b) << ","
               << num(sc) << "," << num(b - t * sc) << "," << num(b + t * sc) << "," << num(sj)
               << "," << num(b - t * sj) << "," << num(b + t * sj) << "\n";
        }
    }
}
