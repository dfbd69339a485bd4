#pragma once
// Pieces of the engine shared by its source files (not for callers).
#include <vector>

#include <Eigen/Dense>

#include "lsq/fit.hpp"

namespace lsq::detail {

// Calls the model at trial values of the estimated parameters and keeps
// the predicted values and the weights as they stand after the call.
class Evaluator {
public:
    Evaluator(const Problem& p, const std::vector<int>& est);

    // One model call; false when a predicted value or weight is not finite.
    bool call(const Eigen::VectorXd& x, Eigen::VectorXd& f, Eigen::VectorXd& w);
    // The weighted residuals sqrt(w)(y - f) and their sum of squares.
    double residuals(const Eigen::VectorXd& f, const Eigen::VectorXd& w, Eigen::VectorXd& r) const;

    int n() const { return p_.n; }
    int calls() const { return calls_; }
    const Problem& problem() const { return p_; }

private:
    const Problem& p_;
    const std::vector<int>& est_;
    std::vector<double> full_;
    int calls_ = 0;
};

// The point where the model is linearised, with what the steps need.
struct Point {
    Eigen::VectorXd x;   // estimated parameters
    Eigen::VectorXd f;   // predicted values
    Eigen::VectorXd w;   // weights after the call at x
    Eigen::VectorXd r;   // weighted residuals
    double rss = 0;
    Eigen::MatrixXd Jf;  // d f / d x (unweighted), n x p
    Eigen::MatrixXd J;   // d r / d x (weighted), n x p
};

// The typical size of an estimated parameter, for its derivative step.
inline double typical(double x, double d) { return x != 0.0 ? std::abs(x) : 1.0 / d; }

// Number of reliable digits of the model values, from a difference table of
// the values along a small perturbation of all estimated parameters.
int estimate_neta(Evaluator& ev, const Point& pt, const Eigen::VectorXd& d);

// Selects the relative step of each estimated parameter and counts the
// observations failing the criteria.
std::vector<StepSize> select_steps(Evaluator& ev, const Point& pt, const Eigen::VectorXd& d,
                                   double eta, int exempt);

// Forward-difference Jacobian at pt.x; false when a value is not finite.
bool jacobian(Evaluator& ev, Point& pt, const Eigen::VectorXd& hrel, const Eigen::VectorXd& d);

// Central-difference Jacobians (pt.Jf and pt.J) at pt.x, with steps of the cube
// root of the noise level; with `extrapolate` also at half the steps, the
// two combined to cancel the leading error term (for the statistics).
bool central_jacobian(Evaluator& ev, Point& pt, const Eigen::VectorXd& d, double eta,
                      bool extrapolate = false);

// sum r_i Hess(r_i) at pt by second differences of the model values.
bool second_order(Evaluator& ev, const Point& pt, const Eigen::VectorXd& d, double eta,
                  Eigen::MatrixXd& S);

}  // namespace lsq::detail
