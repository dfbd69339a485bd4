#pragma once
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "lsq/nlswc.hpp"

namespace lsq {

// Why the iteration stopped, in the words of the report's stopping messages.
enum class Stop {
    None,
    ParameterConvergence,
    RssConvergence,
    BothConvergence,
    ExactZero,
    AbsoluteConvergence,  // RSS at the rounding level of the observations
    Singular,
    False,
    IterationLimit,
    CallLimit,
    InitialRssOverflow,
    DerivativeFailed,
};

// One rejected argument, with the values its message prints.
struct ArgumentError {
    enum class Kind {
        NoneEstimated,       // no IFIXED element is zero
        TooFewObservations,  // N below NPARE
        ScaleNotPositive,    // SCALE(1) > 0 and some SCALE value <= 0
        BelowName,           // `name` is `value`, must be >= the argument `bound`
        BelowNumber,         // `name` is `value`, must be >= `need`
        NegativeWeights,     // `count` weights below zero
        TooFewWeights,       // `count` nonzero weights, fewer than NPARE
    };
    Kind kind = Kind::BelowName;
    int count = 0;        // the count or the value the message prints
    std::string name;     // six characters
    std::string bound;    // eight characters
    long need = 0;
    bool revised = false;  // TooFewWeights: the weights as the model routine set them
};

// The arguments of one fit, as nlswc receives them (0-based pointers).
struct Problem {
    const double* y = nullptr;
    double* wt = nullptr;
    const double* xm = nullptr;
    int n = 0, m = 0, ixm = 0;
    ModelRoutine model;
    const double* par = nullptr;
    int npar = 0;
    int ldstak = 0;
    const int* ifixed = nullptr;
    const double* stp = nullptr;
    int mit = 0;
    double stopss = 0, stopp = -1;
    const double* scale = nullptr;
    double delta = 0;
    int ivaprx = 1;
    // Hold a parameter whose derivative column is zero at the start (no
    // predicted value moves when it changes) at its starting value and fit
    // the others; otherwise such a fit ends in singular convergence.
    bool hold_without_effect = false;
    // the model routine in its two halves, in place of `model` when not null
    const BatchModel* batch = nullptr;
};

// The engine's own need of work area, in double-precision words.
long ldstak_need(int n, int npare);

// All argument checks; an empty list means the fit may start.
std::vector<ArgumentError> check_arguments(const Problem& p);

// The step-size selection of one estimated parameter.
struct StepSize {
    int index = 0;        // parameter index, 1-based
    double start = 0;     // starting value
    double scale = 0;     // its scale value (fixed scaling only)
    double step = 0;      // relative step size
    int failures = 0;     // observations failing the criteria
    bool exceeds = false; // failures above the exemptions (note F)
    bool curvature = false;  // every failure from high curvature (note C)
    std::vector<int> rows;   // failing rows (1-based), listed when exceeds
};

// One line of the iteration trace.
struct Iteration {
    int number = 0;
    int calls = 0;
    double rsd = 0, rss = 0;
    double rel_rss = 0;            // actual relative change of RSS
    double forecast = 0;           // forecasted relative change of RSS
    bool forecast_checked = false;
    double rel_par = 0;            // scaled relative change of the parameters
    bool par_checked = false;
    std::vector<double> par;       // estimated parameters after the iteration
    // For following a fit's path (not reported):
    double ratio = 0;              // actual over predicted reduction of the step taken
    double radius = 0;             // the region's radius after it (scaled)
    int rejected = 0;              // trial steps rejected before it
    int total_calls = 0;           // every model call so far, derivatives included
    bool augmented = false;        // the step was the augmented model's
};

// The model calls of one fit by what they were for.
struct Calls {
    int iteration = 0;       // the starting values and the trial points of the steps
    int derivatives = 0;     // the Jacobians of the iteration
    int step_selection = 0;  // the noise of the model values and the derivative steps
    int statistics = 0;      // the derivatives for the statistics at the end
    int total() const { return iteration + derivatives + step_selection + statistics; }
};

struct Fit {
    int error = Converged;         // the engine's error code (Error), 0 to 7
    Stop stop = Stop::None;
    std::vector<ArgumentError> argument_errors;

    std::vector<double> par;       // all npar values at the end
    std::vector<int> estimated;    // 1-based indices of the estimated parameters
    int npare = 0;
    std::vector<int> held;         // 1-based indices held for want of effect (hold_without_effect)

    // settings as used
    int mit = 0, call_limit = 0;
    double stopss = 0, stopp = 0, delta = 0;
    int ivaprx = 1;
    bool fixed_scale = false;
    std::vector<double> scale;     // per estimated parameter, as used at the start

    // derivative step sizes
    int neta = 0;
    double exempt_fraction = 0;
    int exempt = 0;
    std::vector<StepSize> steps;

    int calls = 0;                 // evaluations counted against the limit
    int total_calls = 0;           // every model call, derivatives included
    Calls calls_by;                // the same calls by purpose
    int iterations = 0;
    std::vector<Iteration> trace;

    double rss_start = 0, rsd_start = 0;
    double rss = 0, rsd = 0;
    int nnzw = 0, ndf = 0;
    double ss_about_mean = 0;
    bool exact = false;
    double condition = 0;

    bool covariance_ok = false;
    Eigen::MatrixXd cov;           // npare x npare
    std::vector<double> sd_par, ratio, lower, upper;

    std::vector<double> predicted, residual;   // n values (residual = y - predicted)
    std::vector<double> weight;                // the weights after the last model call
    std::vector<double> sd_pred, sd_res, std_res;  // NaN where not computed
};

// Fits the problem and computes the statistics at the solution. Writes
// nothing; nlswc writes the report from the result. p.par is not changed.
Fit fit(const Problem& p);

}  // namespace lsq
