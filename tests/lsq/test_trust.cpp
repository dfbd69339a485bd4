// The trust-region step: never longer than the radius, the Newton step when
// it fits, and the minimum-norm step of a singular Gauss-Newton model.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include "lsq/detail/trust.hpp"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

struct ModelCase {
    const char* name;
    MatrixXd H;
    VectorXd g;
};

std::vector<ModelCase> models() {
    MatrixXd pd(3, 3), indefinite(3, 3), singular(3, 3);
    pd << 4, 1, 0, 1, 3, 0.5, 0, 0.5, 2;
    indefinite << 1, 2, 0, 2, -1, 0, 0, 0, 0.5;
    singular << 1, 1, 0, 1, 1, 0, 0, 0, 2;  // zero curvature along (1, -1, 0)
    VectorXd g(3), g_off(3);
    g << 1.0, -2.0, 0.5;
    g_off << 1.0, -1.0, 0.5;  // a slope along the flat direction
    return {{"positive_definite", pd, g},
            {"indefinite", indefinite, g},
            {"singular_with_slope", singular, g_off},
            {"ill_conditioned", (MatrixXd(2, 2) << 1e8, 0, 0, 1e-8).finished(),
             (VectorXd(2) << 1.0, 1e-4).finished()}};
}

TEST(TrustStep, NeverLongerThanTheRadiusAndNeverAnIncrease) {
    for (const ModelCase& c : models()) {
        const lsq::QuadModel q = lsq::quad_model(c.H, c.g);
        for (double radius : {1e-6, 1e-2, 0.3, 1.0, 10.0, 1e6}) {
            const lsq::TrustStep t = lsq::trust_step(q, radius);
            EXPECT_LE(t.s.norm(), radius * (1.0 + 1e-8)) << c.name << " radius " << radius;
            EXPECT_GE(t.pred, 0.0) << c.name << " radius " << radius;
            // The reduction it reports is the model's for the step it returns.
            EXPECT_NEAR(t.pred, lsq::predicted(c.H, c.g, t.s), 1e-9 * std::max(1.0, t.pred))
                << c.name << " radius " << radius;
            // A model that is not convex along its slope ends on the boundary.
            if (!lsq::positive_definite(q)) {
                EXPECT_TRUE(t.constrained) << c.name << " radius " << radius;
            }
        }
    }
}

TEST(TrustStep, TheNewtonStepWhenItFits) {
    const ModelCase c = models()[0];
    const VectorXd newton = -c.H.ldlt().solve(c.g);
    const lsq::TrustStep t = lsq::trust_step(lsq::quad_model(c.H, c.g), 2.0 * newton.norm());
    EXPECT_FALSE(t.constrained);
    EXPECT_LE((t.s - newton).norm(), 1e-12 * newton.norm());
    // Cut to half its length, the step lies on the boundary.
    const lsq::TrustStep half = lsq::trust_step(lsq::quad_model(c.H, c.g), 0.5 * newton.norm());
    EXPECT_TRUE(half.constrained);
    EXPECT_NEAR(half.s.norm(), 0.5 * newton.norm(), 1e-9 * newton.norm());
}

// Two equal columns: the Gauss-Newton model has no curvature and no slope
// along their difference, and the step is the minimum-norm least-squares
// solution of Js s = -r.
TEST(TrustStep, MinimumNormStepOfASingularGaussNewtonModel) {
    MatrixXd Js(4, 3);
    Js << 1, 1, 0.5, 2, 2, -1, 0, 0, 1, 1, 1, 3;
    const VectorXd r = (VectorXd(4) << 0.5, -1.0, 2.0, 0.25).finished();
    const VectorXd minimum_norm = Js.completeOrthogonalDecomposition().solve(-r);
    const lsq::QuadModel q = lsq::gauss_newton_model(Js, r);
    EXPECT_FALSE(lsq::positive_definite(q));
    const lsq::TrustStep t = lsq::trust_step(q, 100.0 * minimum_norm.norm());
    EXPECT_LE((t.s - minimum_norm).norm(), 1e-10 * minimum_norm.norm());
    EXPECT_NEAR(t.s(0), t.s(1), 1e-12);  // nothing along the flat direction
    // The full step of a singular model is no Newton step, and it does not
    // forecast a reduction under the strict rule.
    EXPECT_LT(lsq::newton_forecast(q), 0.0);
    EXPECT_GE(lsq::newton_forecast(q, false), 0.0);
}

}  // namespace
