#pragma once
#include <Eigen/Dense>

namespace lsq {

// A quadratic model q(z) = c'z + z'diag(lambda)z/2 of the scaled step z in
// the eigenbasis V of the scaled Hessian; the scaled step is V z.
struct QuadModel {
    Eigen::VectorXd lambda;  // eigenvalues, ascending
    Eigen::MatrixXd V;       // eigenvectors (columns)
    Eigen::VectorXd c;       // V' times the scaled gradient
};

// The model from a scaled symmetric Hessian and scaled gradient.
QuadModel quad_model(const Eigen::MatrixXd& H, const Eigen::VectorXd& g);

// The Gauss-Newton model of r'r/2 from the scaled Jacobian Js and the
// residuals r, by the singular value decomposition of Js, which keeps the
// small curvatures accurate that forming Js'Js would lose.
QuadModel gauss_newton_model(const Eigen::MatrixXd& Js, const Eigen::VectorXd& r);

struct TrustStep {
    Eigen::VectorXd s;        // scaled step
    double pred = 0;          // reduction the model predicts for it
    bool constrained = false; // the step lies on the trust-region boundary
};

// The minimiser of the model within ||s|| <= radius. Directions of
// (numerically) zero curvature and zero slope are left out, so a singular
// Gauss-Newton model gives the minimum-norm step.
TrustStep trust_step(const QuadModel& q, double radius);

// Reduction predicted by the scaled Hessian H and gradient g for step s.
double predicted(const Eigen::MatrixXd& H, const Eigen::VectorXd& g, const Eigen::VectorXd& s);

// True when every curvature of the model is clearly positive.
bool positive_definite(const QuadModel& q);

// The reduction the model forecasts for its unconstrained minimiser. With
// `strict`, a negative value when the model is not positive definite;
// otherwise directions without curvature and slope are left out.
double newton_forecast(const QuadModel& q, bool strict = true);

}  // namespace lsq
