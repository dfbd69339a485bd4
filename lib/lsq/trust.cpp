/*
 * Finds the step that minimises the quadratic model g's + s'Hs / 2 within a given radius. A model
 * is first rotated into the eigenvectors of H, from H itself or from a Jacobian, so that every
 * component z(i) can be solved alone; finish() rotates the result back. The eigenvalues must
 * ascend, because trust_step and positive_definite read lambda(0) as the smallest.
 */
#include "lsq/detail/trust.hpp"

#include <cmath>
#include <limits>

namespace lsq {

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();

// Eigenvalues below this are taken as zero curvature.
double zero_curvature(const QuadModel& q) {
    // Relative to the largest curvature: three eigenvalues of at most 100 give about 6.7e-13.
    return 10.0 * eps * q.lambda.size() * q.lambda.cwiseAbs().maxCoeff();
}

// Components that take part in the step: a direction without curvature and
// without slope is left out.
Eigen::ArrayXd active(const QuadModel& q) {
    const double tol = zero_curvature(q);
    // A flat direction that still has slope stays active, as the model falls along it without end
    // and only the radius stops it.
    const double ctol = std::sqrt(eps) * q.c.norm();
    Eigen::ArrayXd a(q.c.size());
    for (int i = 0; i < q.c.size(); ++i)
        a(i) = (std::abs(q.lambda(i)) <= tol && std::abs(q.c(i)) <= ctol) ? 0.0 : 1.0;
    return a;
}

Eigen::VectorXd z_of(const QuadModel& q, const Eigen::ArrayXd& a, double mu) {
    Eigen::VectorXd z(q.c.size());
    for (int i = 0; i < z.size(); ++i)
        z(i) = a(i) == 0.0 ? 0.0 : -q.c(i) / (q.lambda(i) + mu);
    return z;
}

double model_reduction(const QuadModel& q, const Eigen::VectorXd& z) {
    // Positive when the model falls: lambda = 2 and c = -4 give z = 2 and a reduction of 8 - 4 =
    // 4.
    return -(q.c.dot(z) + 0.5 * (q.lambda.array() * z.array().square()).sum());
}

TrustStep finish(const QuadModel& q, const Eigen::VectorXd& z, bool constrained) {
    TrustStep t;
    t.s = q.V * z;
    t.pred = model_reduction(q, z);
    t.constrained = constrained;
    return t;
}

}  // namespace

QuadModel quad_model(const Eigen::MatrixXd& H, const Eigen::VectorXd& g) {
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(0.5 * (H + H.transpose()));
    QuadModel q;
    q.lambda = es.eigenvalues();
    q.V = es.eigenvectors();
    q.c = q.V.transpose() * g;
    return q;
}

QuadModel gauss_newton_model(const Eigen::MatrixXd& Js, const Eigen::VectorXd& r) {
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(Js, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd sigma = svd.singularValues();
    // With Js = U S V', the gradient Js'r is V S U'r, so c and lambda follow from the singular
    // values without forming Js'Js.
    const Eigen::VectorXd ur = svd.matrixU().transpose() * r;
    const int p = static_cast<int>(sigma.size());
    QuadModel q;
    q.lambda.resize(p);
    q.c.resize(p);
    q.V.resize(Js.cols(), p);
    for (int k = 0; k < p; ++k) {  // ascending, as the eigen solver gives them
        const int i = p - 1 - k;
        q.lambda(k) = sigma(i) * sigma(i);
        q.c(k) = sigma(i) * ur(i);
        q.V.col(k) = svd.matrixV().col(i);
    }
    return q;
}

double predicted(const Eigen::MatrixXd& H, const Eigen::VectorXd& g, const Eigen::VectorXd& s) {
    return -(g.dot(s) + 0.5 * s.dot(H * s));
}

bool positive_definite(const QuadModel& q) { return q.lambda(0) > zero_curvature(q); }

double newton_forecast(const QuadModel& q, bool strict) {
    // -1 means that no finite Newton minimum exists; a real forecast is a sum of c^2 / (2 lambda)
    // and cannot be negative.
    if (strict && !positive_definite(q)) return -1.0;
    const double tol = zero_curvature(q);
    const Eigen::ArrayXd a = active(q);
    for (int i = 0; i < q.c.size(); ++i)
        if (a(i) != 0.0 && q.lambda(i) <= tol) return -1.0;
    return model_reduction(q, z_of(q, a, 0.0));
}

TrustStep trust_step(const QuadModel& q, double radius) {
    const int p = static_cast<int>(q.c.size());
    const double tol = zero_curvature(q);
    const Eigen::ArrayXd a = active(q);
    bool positive = true;
    for (int i = 0; i < p; ++i)
        if (a(i) != 0.0 && q.lambda(i) <= tol) positive = false;
    if (positive) {
        Eigen::VectorXd z = z_of(q, a, 0.0);
        // The unconstrained minimum is taken only if it lies inside the radius.
        if (z.norm() <= radius) return finish(q, z, false);
    }
    // On the boundary: find mu > lo with ||z(mu)|| = radius.
    const double lo = std::max(0.0, -q.lambda(0));
    Eigen::ArrayXd b = a;  // components that stay finite at mu = lo
    for (int i = 0; i < p; ++i)
        if (q.lambda(i) - q.lambda(0) <= tol && std::abs(q.c(i)) <= std::sqrt(eps) * q.c.norm())
            b(i) = 0.0;
    // Hard case: the slope along the lowest curvature is negligible, so even at mu = lo the step
    // may fall short of the radius.
    bool hard = true;
    for (int i = 0; i < p; ++i)
        if (b(i) != 0.0 && q.lambda(i) + lo <= tol) hard = false;
    if (hard && lo > 0.0) {
        Eigen::VectorXd z = z_of(q, b, lo);
        if (z.norm() < radius) {
            // Curvature is most negative along v(1): go to the boundary along it.
            z(0) += std::sqrt(radius * radius - z.squaredNorm());
            return finish(q, z, true);
        }
    }
    // At hi_b every shifted curvature is at least |c| / radius, so the step is no longer than the
    // radius and the root is bracketed.
    double lo_b = lo, hi_b = lo + q.c.norm() / radius + tol;
    double mu = hi_b;
    Eigen::VectorXd z = z_of(q, a, mu);
    for (int it = 0; it < 200; ++it) {
        z = z_of(q, a, mu);
        const double zn = z.norm();
        if (std::abs(zn - radius) <= 1e-10 * radius) break;
        if (zn > radius) lo_b = mu; else hi_b = mu;
        double qd = 0.0;
        for (int i = 0; i < p; ++i)
            if (a(i) != 0.0) qd += z(i) * z(i) / (q.lambda(i) + mu);
        // Newton's method on 1/radius - 1/||z||, which is nearly linear in mu. For lambda = 1, c =
        // 3 and radius 1, mu = 3 gives a length of 0.75 and the next mu is 2, the exact root.
        double next = qd > 0.0 ? mu + (zn - radius) / radius * zn * zn / qd : 0.5 * (lo_b + hi_b);
        // The negated test also catches NaN; bisection then keeps mu within the bracket.
        if (!(next > lo_b && next < hi_b)) next = 0.5 * (lo_b + hi_b);
        // The bracket can shrink no further in double precision.
        if (next == mu) break;
        mu = next;
    }
    return finish(q, z, true);
}

}  // namespace lsq
