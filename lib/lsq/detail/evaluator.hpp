#pragma once
// The engine's calls of the model routine and the point they linearise at.
#include <cstring>
#include <vector>

#include <Eigen/Dense>

#include "lsq/fit.hpp"

namespace lsq::detail {

// Calls the model at trial values of the estimated parameters, keeps the
// predicted values and the weights as they stand after the call, and counts
// the calls by the purpose set last.
class Evaluator {
public:
    Evaluator(const Problem& p, const std::vector<int>& est);

    // One model call; false when a predicted value or weight is not finite,
    // or when the model left fewer weights above zero than parameters are
    // estimated (no fit can be made from the observations it kept).
    // Its values come from those computed ahead when x is one of them.
    bool call(const Eigen::VectorXd& x, Eigen::VectorXd& f, Eigen::VectorXd& w);
    // With the model in its two halves: the values at the trial vectors xs,
    // which the calls that follow may ask for, computed now as one batch, in
    // place of those computed ahead before (those of xs among them kept, not
    // computed again). Nothing is counted or completed until a call asks
    // for them, and values never asked for leave no trace.
    void ahead(const std::vector<Eigen::VectorXd>& xs);
    // The values computed ahead, no longer wanted.
    void forget() { ahead_.clear(); }
    // Whether values that the calls may not ask for are worth computing
    // ahead now (the model's halves have spare capacity).
    bool guess_ahead() const { return p_.batch != nullptr && (!p_.batch->spare || p_.batch->spare()); }
    // The number of weights above zero.
    static int weighted(const Eigen::VectorXd& w) { return static_cast<int>((w.array() > 0.0).count()); }
    // The weighted residuals sqrt(w)(y - f) and their sum of squares.
    double residuals(const Eigen::VectorXd& f, const Eigen::VectorXd& w, Eigen::VectorXd& r) const;
    // Puts back the weights as they stood after the call that gave w, so that
    // the caller's array ends with the weights of the returned parameters.
    void restore_weights(const Eigen::VectorXd& w) const;

    // Parameter `index` (1-based) back at its starting value, for a parameter
    // taken out of the estimated ones.
    void reset(int index) { full_[index - 1] = p_.par[index - 1]; }

    void count_for(int Calls::*purpose) { purpose_ = purpose; }
    int n() const { return p_.n; }
    int calls() const { return calls_.total(); }
    const Calls& calls_by_purpose() const { return calls_; }
    const Problem& problem() const { return p_; }

private:
    // All npar parameters with the estimated ones at x.
    void full(const Eigen::VectorXd& x, std::vector<double>& par) const;

    struct Ahead {
        std::vector<double> par;        // all npar parameters
        std::vector<double> predicted;  // n values
    };
    // The values computed ahead for all npar parameters `par`, bit for bit.
    std::vector<Ahead>::iterator found(const std::vector<double>& par);
    const Problem& p_;
    const std::vector<int>& est_;
    std::vector<double> full_;
    std::vector<Ahead> ahead_;
    Calls calls_;
    int Calls::*purpose_ = &Calls::iteration;
};

// Computes ahead, for the scope of a block of calls that do not depend on
// each other, the values at the trial vectors those calls will ask for.
class CallsAhead {
public:
    CallsAhead(Evaluator& ev, const std::vector<Eigen::VectorXd>& xs) : ev_(ev) { ev_.ahead(xs); }
    ~CallsAhead() { ev_.forget(); }
    CallsAhead(const CallsAhead&) = delete;
    CallsAhead& operator=(const CallsAhead&) = delete;

private:
    Evaluator& ev_;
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

}  // namespace lsq::detail
