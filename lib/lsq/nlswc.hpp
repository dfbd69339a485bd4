#pragma once
#include <functional>
#include <ostream>

namespace lsq {

// The engine's error codes: nlswc's return value and Fit::error, both ints
// (the values are those the report's messages and the callers know).
enum Error : int {
    Converged = 0,            // one of the convergence tests passed
    ArgumentsRejected = 1,    // an argument failed its checks (Fit::argument_errors),
                              // or the model failed at the derivatives' points
    StartNotComputed = 2,     // the RSS at the starting values could not be computed
    SingularConvergence = 3,  // the model and data are computationally singular
    ResidualsNotStandardized = 4,  // converged, but some residual's standard
                                   // deviation is zero: its standardised residual is not computed
    FalseConvergence = 5,     // the steps can no longer be made smaller, and no test passed
    LimitReached = 6,         // the iterations (MIT) or the model calls (2 MIT) allowed ran out
    CovarianceFailed = 7,     // converged, but the covariance matrix could not be computed
};

// par, npar, xm, n, m, ixm, predicted values (n), weights (n, may be changed)
using ModelRoutine = std::function<void(const double*, int, const double*, int, int, int, double*, double*)>;

// nlswc: the weighted nonlinear least-squares fit of par to y, with the
// report written to `report`. Pointers are to arrays (0-based) of the
// sizes given; every one not said to be optional must be valid.
//
//   y       n observations. Read only.
//   wt      n weights, each >= 0 (a zero weight leaves the observation out
//           of the fit); at least as many above zero as parameters are
//           estimated. The model routine may revise them at every call;
//           at the end they are those of the call at the returned par. When
//           the arguments are rejected they are as passed.
//   xm      the independent variables, column j of n at xm + j * ixm,
//           j = 0..m-1; handed to the model routine, and the first column
//           printed in the report's results. Read only.
//   n, m    the number of observations (>= 1, and >= the parameters
//           estimated) and of independent variables (>= 1).
//   ixm     xm's leading dimension, >= n.
//   nlsmdl  the model routine: the values predicted at par for the n
//           observations, and the weights revised if it wishes. Called
//           once per evaluation, in the engine's order. It must not
//           change par, xm or anything else the next call's values depend
//           on. Non-finite values mark a point the model cannot compute.
//   par     npar starting values; at the end the estimates (held ones as
//           passed). Unchanged when the arguments are rejected.
//   npar    >= 1.
//   res     n values; at the end the residuals y - predicted at par.
//           Unchanged when the arguments are rejected.
//   ldstak  the work area the caller reserves, in doubles: at least
//           ldstak_need(n, parameters estimated). Only checked, the engine
//           allocating its own.
//   ifixed  optional (null or ifixed[0] < 0: every parameter estimated);
//           else npar flags, 0 for a parameter estimated, any other value
//           for one held at its starting value. At least one estimated.
//   stp     optional (null or stp[0] <= 0: the engine selects the
//           derivative steps); else npar relative forward-difference steps,
//           one <= 0 taken as 2 sqrt(eta) of the model's noise eta.
//   mit     the iterations allowed (<= 0: 21); the model calls allowed are
//           2 mit, derivatives not counted.
//   stopss  the relative forecast reduction of the RSS that ends the fit,
//           in [machine epsilon, 0.1] (else 1e-10).
//   stopp   the scaled relative change of the parameters that ends it, in
//           [0, 1] (else sqrt(0.999 epsilon)).
//   scale   optional (null or scale[0] <= 0: the adaptive scale, from
//           1/|par|); else npar typical sizes, each > 0, fixed for the fit.
//   delta   the trust region's first radius, scaled (<= 0: 100).
//   ivaprx  the covariance form 1..6 (else 1): s^2 (J'J)^-1 for 1 and 4,
//           s^2 H^-1 for 2 and 5, s^2 H^-1 J'J H^-1 for 3 and 6, with H the
//           Hessian J'J + S; S from second differences at the solution for
//           2 and 3 (their own model calls), the secant approximation for
//           5 and 6.
//   nprt    five decimal digits d1..d5 switching the report's parts: d1
//           the starting summary and step sizes, d2 the iterations (1:
//           first and last, 2: each), d3 the results per observation (2:
//           every row), d4 the plots, d5 the covariance and estimates (2:
//           with the matrices); negative: 11112; 0: the messages of an
//           error alone.
//   report  the stream the report is written to.
//   result  optional: the whole result of the fit (Fit), the estimates,
//           statistics, stopping reason and the model calls by purpose.
//   options optional: what the caller may ask beyond the call form.
//
// Returns the error code (Error): 0 when converged, 1 rejected arguments
// (each named in the report and in Fit::argument_errors) or a model call
// failing at a derivative point, 2 no RSS at the starting values, 3
// singular convergence, 4 converged but some standardised residual not
// computed, 5 false convergence, 6 the iterations or calls allowed ran
// out, 7 converged but no covariance matrix. For 3, 5 and 6 par holds the
// best point reached; for 2, the starting values.
int nlswc(const double* y, double* wt, const double* xm, int n, int m, int ixm,
          const ModelRoutine& nlsmdl, double* par, int npar, double* res, int ldstak,
          const int* ifixed, const double* stp, int mit, double stopss, double stopp,
          const double* scale, double delta, int ivaprx, int nprt, std::ostream& report);

// The model routine in two halves, so that the engine may compute the values
// of trial vectors that do not depend on each other side by side: the
// columns of a derivative matrix, the points of the noise estimate and of
// the step-size selection, the points of the statistics at the end. A call
// of the model routine is `predict` of one vector, then `complete`.
struct BatchModel {
    // Fills predicted[k][0..n) for the parameters par[k][0..npar),
    // k = 0..count-1, in any order or side by side. Changes nothing that the
    // engine or another call sees, so that the values depend on the
    // parameters alone; a caller may serve the batch one vector after another.
    std::function<void(int count, const double* const* par, double* const* predicted)> predict;
    // The rest of a call once its values are known (the weights wt(0..n)
    // revised, a trace written), in the order of the engine's calls, for the
    // calls the engine makes: a vector computed ahead and not asked for
    // leaves no trace.
    std::function<void(const double* par, const double* predicted, double* wt)> complete;
    // Optional: whether there is spare capacity now for values the engine
    // may not ask for, computed ahead on a guess (the derivative points of a
    // trial point, wanted if its step is accepted). Without it the engine
    // always computes them. Either way every number is the same.
    std::function<bool()> spare;
};

struct Fit;
// What the caller may ask of the engine beyond the call form.
struct Options {
    // A parameter that has no effect on the predicted values is held at its
    // starting value (Fit::held), and the others are fitted.
    bool hold_without_effect = false;
};

// The same, also handing the whole result of the fit (estimates, statistics,
// stopping reason, model calls) to the caller in `result` when it is not null.
int nlswc(const double* y, double* wt, const double* xm, int n, int m, int ixm,
          const ModelRoutine& nlsmdl, double* par, int npar, double* res, int ldstak,
          const int* ifixed, const double* stp, int mit, double stopss, double stopp,
          const double* scale, double delta, int ivaprx, int nprt, std::ostream& report,
          Fit* result, const Options& options = Options{});

// The same with the model routine in its two halves (BatchModel): the
// estimates, the report and every number in it as with the routine whole.
int nlswc(const double* y, double* wt, const double* xm, int n, int m, int ixm,
          const BatchModel& nlsmdl, double* par, int npar, double* res, int ldstak,
          const int* ifixed, const double* stp, int mit, double stopss, double stopp,
          const double* scale, double delta, int ivaprx, int nprt, std::ostream& report,
          Fit* result, const Options& options = Options{});
}
