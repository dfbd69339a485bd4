#pragma once
// The statistics of a fit at its end point.
#include <Eigen/Dense>

#include "lsq/detail/evaluator.hpp"

namespace lsq::detail {

// Fills the result's values at pt (predicted values, residuals, RSS,
// degrees of freedom) and, when the fit converged, the condition number, the
// variance-covariance matrix and the standard deviations. `accurate` tells
// whether pt's Jacobian is already good enough for them.
void statistics(Evaluator& ev, Point& pt, const Eigen::VectorXd& d, const Eigen::MatrixXd& S,
                bool accurate, Fit& out);

// The sum of squares below which the fit is exact to machine precision:
// every weighted residual at the rounding level of the largest observation.
double rounding_level(const double* y, const Eigen::VectorXd& w);

}  // namespace lsq::detail
