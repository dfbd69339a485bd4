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
}
