#pragma once
#include <functional>
#include <ostream>

namespace lsq {
// par, npar, xm, n, m, ixm, predicted values (n), weights (n, may be changed)
using ModelRoutine = std::function<void(const double*, int, const double*, int, int, int, double*, double*)>;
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
