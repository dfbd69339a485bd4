/*
 * Checks the sizes, weights, scales and workspace of a fitting problem and gathers the failures in
 * a list instead of stopping at the first. The number of estimated parameters, counted from
 * ifixed, feeds the observation, weight and workspace checks. A check is skipped where an earlier
 * failure would leave it without meaning.
 */
#include "lsq/fit.hpp"

namespace lsq {

// Jacobian, predicted values, residuals, weights and a saved column (4 n),
// the p x p matrices of the two models, the covariance and the eigenvectors
// (3 p^2), and 16 per-parameter vectors, plus a few scalars.
long ldstak_need(int n, int npare) {
    // The casts make both products long, so large problems do not overflow int there. For n = 10
    // and npare = 3 this gives 70 + 75 + 5 = 150.
    return long(n) * (npare + 4) + long(npare) * (3 * npare + 16) + 5;
}

namespace {

int count_estimated(const Problem& p) {
    // A null array or a negative first entry means every parameter is estimated; otherwise a zero
    // entry marks an estimated one.
    if (p.ifixed == nullptr || p.ifixed[0] < 0) return p.npar;
    int k = 0;
    for (int i = 0; i < p.npar; ++i)
        if (p.ifixed[i] == 0) ++k;
    return k;
}

ArgumentError below(const std::string& name, int value, const std::string& bound) {
    ArgumentError e;
    e.kind = ArgumentError::Kind::BelowName;
    e.name = name;
    e.count = value;
    e.bound = bound;
    return e;
}

}  // namespace

std::vector<ArgumentError> check_arguments(const Problem& p) {
    using K = ArgumentError::Kind;
    std::vector<ArgumentError> errs;
    if (p.n < 1) errs.push_back(below("N     ", p.n, "ONE     "));
    if (p.m < 1) errs.push_back(below("M     ", p.m, "ONE     "));
    if (p.ixm < p.n) errs.push_back(below("IXM   ", p.ixm, "N       "));
    if (p.npar < 1) {
        errs.push_back(below("NPAR  ", p.npar, "ONE     "));
        return errs;  // nothing else can be counted
    }
    const int npare = count_estimated(p);
    if (npare == 0) {
        ArgumentError e;
        e.kind = K::NoneEstimated;
        e.count = 0;
        errs.push_back(e);
    }
    if (npare > 0 && p.n < npare) {
        ArgumentError e;
        e.kind = K::TooFewObservations;
        e.count = p.n;
        errs.push_back(e);
    }
    if (p.n >= 1) {
        int negative = 0, nonzero = 0;
        for (int i = 0; i < p.n; ++i) {
            if (!(p.wt[i] >= 0.0)) ++negative;  // NaN counts as not acceptable
            else if (p.wt[i] > 0.0) ++nonzero;
        }
        if (negative > 0) {
            ArgumentError e;
            e.kind = K::NegativeWeights;
            e.count = negative;
            errs.push_back(e);
        } else if (npare > 0 && p.n >= npare && nonzero < npare) {
            // Judged only when no weight was rejected and there are enough observations, so one
            // cause is not reported twice.
            ArgumentError e;
            e.kind = K::TooFewWeights;
            e.count = nonzero;
            errs.push_back(e);
        }
    }
    // The first entry is a switch: unless it is positive, the others are not examined. Scales 1,
    // 0, -2 give a count of 2.
    if (p.scale != nullptr && p.scale[0] > 0.0) {
        int bad = 0;
        for (int i = 0; i < p.npar; ++i)
            if (!(p.scale[i] > 0.0)) ++bad;
        if (bad > 0) {
            ArgumentError e;
            e.kind = K::ScaleNotPositive;
            e.count = bad;
            errs.push_back(e);
        }
    }
    // The need depends on the estimated parameters alone, so fixing some lowers it.
    if (p.n >= 1 && npare >= 1) {
        const long need = ldstak_need(p.n, npare);
        if (p.ldstak < need) {
            ArgumentError e;
            e.kind = K::BelowNumber;
            e.name = "LDSTAK";
            e.count = p.ldstak;
            e.need = need;
            errs.push_back(e);
        }
    }
    return errs;
}

}  // namespace lsq
