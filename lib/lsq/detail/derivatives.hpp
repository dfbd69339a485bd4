#pragma once
// Numerical derivatives of the model: the noise of its values, the selection
// of the derivative steps, forward and central differences, and the second
// derivatives of the full Hessian.
#include <vector>

#include <Eigen/Dense>

#include "lsq/detail/evaluator.hpp"

namespace lsq::detail {

// The model values and weighted residuals along the line of the noise
// estimate: column k at the parameters x + k h typical(x), k = 0 to 5.
struct NoiseLine {
    double h = 0;
    Eigen::MatrixXd f, r;
};

// Number of reliable digits of the model values, from a difference table of
// the values along a small perturbation of all estimated parameters.
// `measured` tells whether the table gave it (not when a value was not
// finite or every predicted value is zero). With `line`, the values along
// the perturbation are kept there.
int estimate_neta(Evaluator& ev, const Point& pt, const Eigen::VectorXd& d,
                  bool* measured = nullptr, NoiseLine* line = nullptr);

// Selects the relative step of each estimated parameter and counts the
// observations failing the criteria. The forward-difference columns of the
// steps chosen are left in pt.Jf and pt.J, so that the first Jacobian costs
// nothing more. With one estimated parameter, the noise line runs along it
// and its values give the first try, without a call, when they are
// accurate enough.
std::vector<StepSize> select_steps(Evaluator& ev, Point& pt, const Eigen::VectorXd& d,
                                   double eta, int exempt, const NoiseLine* line = nullptr);

// The trial vectors of the noise estimate at x, in the order of its calls.
std::vector<Eigen::VectorXd> noise_points(const Eigen::VectorXd& x, const Eigen::VectorXd& d);
// The trial vectors of the forward-difference Jacobian at x, in the order of its calls.
std::vector<Eigen::VectorXd> forward_points(const Eigen::VectorXd& x, const Eigen::VectorXd& hrel,
                                            const Eigen::VectorXd& d);
// The same of the central-difference Jacobian (without extrapolation).
std::vector<Eigen::VectorXd> central_points(const Eigen::VectorXd& x, const Eigen::VectorXd& d,
                                            double eta);

// Forward-difference Jacobian at pt.x; false when a value is not finite.
bool jacobian(Evaluator& ev, Point& pt, const Eigen::VectorXd& hrel, const Eigen::VectorXd& d);

// Central-difference Jacobians (pt.Jf and pt.J) at pt.x, with steps of the cube
// root of the noise level; with `extrapolate` also at half the steps, the
// two combined to cancel the leading error term.
bool central_jacobian(Evaluator& ev, Point& pt, const Eigen::VectorXd& d, double eta,
                      bool extrapolate = false);

// sum r_i Hess(r_i) at pt by second differences of the model values.
bool second_order(Evaluator& ev, const Point& pt, const Eigen::VectorXd& d, double eta,
                  Eigen::MatrixXd& S);

}  // namespace lsq::detail
