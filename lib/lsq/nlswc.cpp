/*
 * Wraps the fitting engine in array-based calls. Two overloads differ only in whether the model
 * comes whole or in two halves; each packs its arguments into a Problem and hands it to run, which
 * fits, writes the report and then copies estimates and residuals back. The shortest overload
 * forwards with a null result.
 */
#include "lsq/nlswc.hpp"

#include "lsq/fit.hpp"
#include "lsq/report.hpp"

namespace lsq {

int nlswc(const double* y, double* wt, const double* xm, int n, int m, int ixm,
          const ModelRoutine& nlsmdl, double* par, int npar, double* res, int ldstak,
          const int* ifixed, const double* stp, int mit, double stopss, double stopp,
          const double* scale, double delta, int ivaprx, int nprt, std::ostream& report) {
    return nlswc(y, wt, xm, n, m, ixm, nlsmdl, par, npar, res, ldstak, ifixed, stp, mit, stopss,
                 stopp, scale, delta, ivaprx, nprt, report, nullptr);
}

namespace {

int run(const Problem& p, double* par, int npar, double* res, int nprt, std::ostream& report,
        Fit* result) {
    const int n = p.n;
    Fit r = fit(p);
    // p.par and par are the same array, so the estimates may go into it only after the fit and the
    // report have read the starting values.
    write_report(report, p, r, Switches(nprt));
    const int error = r.error;
    // ArgumentsRejected with an empty list means the model failed at a derivative point; par and
    // res are then filled. A listed error leaves both untouched.
    if (r.error != ArgumentsRejected || r.argument_errors.empty()) {
        for (int i = 0; i < npar; ++i) par[i] = r.par[i];
        for (int i = 0; i < n; ++i) res[i] = r.residual[i];
    }
    if (result) *result = std::move(r);
    return error;
}

}  // namespace

int nlswc(const double* y, double* wt, const double* xm, int n, int m, int ixm,
          const ModelRoutine& nlsmdl, double* par, int npar, double* res, int ldstak,
          const int* ifixed, const double* stp, int mit, double stopss, double stopp,
          const double* scale, double delta, int ivaprx, int nprt, std::ostream& report,
          Fit* result, const Options& options) {
    const Problem p{y, wt, xm, n, m, ixm, nlsmdl, par, npar, ldstak, ifixed, stp, mit, stopss,
                    stopp, scale, delta, ivaprx, options.hold_without_effect};
    return run(p, par, npar, res, nprt, report, result);
}

int nlswc(const double* y, double* wt, const double* xm, int n, int m, int ixm,
          const BatchModel& nlsmdl, double* par, int npar, double* res, int ldstak,
          const int* ifixed, const double* stp, int mit, double stopss, double stopp,
          const double* scale, double delta, int ivaprx, int nprt, std::ostream& report,
          Fit* result, const Options& options) {
    Problem p{y, wt, xm, n, m, ixm, ModelRoutine(), par, npar, ldstak, ifixed, stp, mit, stopss,
              stopp, scale, delta, ivaprx, options.hold_without_effect};
    // Only the address is kept, and model stays an empty function.
    p.batch = &nlsmdl;
    return run(p, par, npar, res, nprt, report, result);
}

}  // namespace lsq
