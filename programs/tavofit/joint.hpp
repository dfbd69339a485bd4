#pragma once
// Limits across reaches. Each reach is fitted with the reaches above it held
// at their estimates, so the standard deviations of the engine report are
// conditional on those estimates. The joint ones carry the error of the
// estimates above into the reach below: from the Jacobian of every fit's
// predicted values with respect to the parameters of its own and of every
// fit above it, at the final estimates.
#include <array>
#include <ostream>
#include <vector>

#include <Eigen/Dense>

#include "fitstate.hpp"
#include "runstate.hpp"

namespace lsq {
struct Fit;
}

// What the joint limits need of one fit, kept when it ends.
struct GroupFit {
    int reach = 0, segfirst = 0, seglast = 0, nfit = 0;
    double tfit = 0;
    std::vector<double> xm, y, obsfrac, weight;
    std::vector<int> obsseg;
    std::array<double, NPARMAX> par{};
    std::vector<int> estimated;     // 1-based, those the engine fitted (held ones left out)
    double rss = 0;
    int ndf = 0;
    bool covariance_ok = false;
    std::vector<double> sd;         // the engine's (conditional) standard deviations
};

// The record of the fit of reach r just ended.
GroupFit group_fit(const FitState& fs, int r, const lsq::Fit& fit);

// The joint standard deviations of every fit's estimates, fit after fit in
// the order of `groups` (empty for a fit without a covariance matrix, or
// after one). Runs the model (central differences, steps of 1e-4 of each
// parameter) and leaves the model's arrays as it found them.
std::vector<std::vector<double>> joint_sd(RunState& rs, FitState& fs,
                                          const std::vector<GroupFit>& groups);

// The sequential propagation itself: J[h][g] the weighted derivatives of the
// observations of fit h with respect to the parameters of fit g (g <= h),
// s2[h] the residual variance of fit h. Returns the covariance of all
// parameters, fit after fit.
Eigen::MatrixXd sequential_covariance(const std::vector<std::vector<Eigen::MatrixXd>>& J,
                                      const std::vector<double>& s2);

// FILE.joint.csv: per estimated parameter the conditional and the joint
// standard deviation and 95 percent limits.
void write_joint(std::ostream& os, const std::vector<GroupFit>& groups,
                 const std::vector<std::vector<double>>& sd);
