#pragma once
// The fast step's coefficients, block by block: the terms of a block of
// segments from the difference equations (docs/model.md E9-E17 through
// solver/equations.hpp), which the refactorisation (coefficients.cpp) and the
// saved level compute side by side and the stretch writer (stretches.hpp)
// puts into the records (records.hpp).
#include <type_traits>

#include "solver/equations.hpp"
#include "solver/kernel/records.hpp"

// The previous-level values that the right-hand side is built from: at
// set-up and in the fit the current arrays, at a flow change the saved ones.
struct Level {
    const Array2<double>& btermsn;
    const Array1<double>& gamman;
    const Array1<double>& qlatinn;
    const Array2<double>& clatinn;
    const Array1<double>& arean;
};

// The weights of the upstream and the downstream boundary rows of the step
// (usweight, usweightn, dsterms): the new level and the one saved by saven.
void boundary_weights(RunState& rs, int last, const Array1<double>& arean);


// The right-hand-side coefficients of the old level, bn, tgroup and igroup,
// of one segment and solute, in the step's terms (see stepterms): BN, TGROUP,
// SRC of the forward record, COLD, CKEEP, CSRC of the backward one. From the
// current gamma and 1/twoplus and the old level's gamman, btermsn and the
// lateral inflow of both levels (qlatin/area, qlatinn/arean); `Reactive`
// unless the run is conservative (then sgroup2, lam2dt and lhat2dt are not read
// and csrc is not set). A function of its arguments only, so that the rows of
// a block of segments compute side by side.
struct OldTerms {
    double bn, tgroup, src, cold, ckeep, csrc;
};
template <bool Reactive>
inline OldTerms old_terms(double DTINV, double alpha, double gamma, double gamman,
                          double rtwoplus, double btermsn, double clatin, double qlatin_area,
                          double clatinn, double qlatinn_arean, double sgroup2, double lam2dt,
                          double lhat2dt) {
    OldTerms t;
    const double igroup = eq::igroup(clatin, qlatin_area, clatinn, qlatinn_arean);
    t.cold = eq::cold(gamman, rtwoplus);
    t.bn = eq::bn(DTINV, btermsn, alpha, t.cold);
    t.tgroup = eq::tgroup(alpha, gamma, gamman, rtwoplus);
    t.ckeep = eq::ckeep<Reactive>(gamman, lam2dt, lhat2dt, rtwoplus);
    if constexpr (!Reactive) {
        t.src = igroup;
        t.csrc = 0.0;
    } else {
        t.src = igroup + eq::storage_source(alpha, sgroup2, rtwoplus);
        t.csrc = eq::csrc(sgroup2, rtwoplus);
    }
    return t;
}

// A reaction factor of a solute along the rows of a block (f[i] is its value
// in row i): the solute's column of the run state, or, where the rows lie
// within one run of equal reaction factors (rs.reactend), that run's value,
// which the loops then keep in a register instead of reading it row by row.
struct Column {
    const double* x;  // from row 1
    double operator[](int i) const { return x[i]; }
};
struct Constant {
    double v;
    double operator[](int) const { return v; }
};

// The reaction factors of a solute that the coefficients read.
template <class F>
struct Reaction {
    F kd, lambda, sgroup, lhatdt, lam2dt, lhat2dt, sgroup2;
};
// those of solute s along the rows
inline Reaction<Column> reaction(const RunState& rs, int s) {
    auto f = [&](const Array2<double>& v) { return Column{v.column(s) - 1}; };
    return {f(rs.kd),     f(rs.lambda),  f(rs.sgroup), f(rs.lhatdt),
            f(rs.lam2dt), f(rs.lhat2dt), f(rs.sgroup2)};
}
// those of solute s in row i, for the rows of its run
inline Reaction<Constant> reaction(const RunState& rs, int s, int i) {
    auto f = [&](const Array2<double>& v) { return Constant{v(i, s)}; };
    return {f(rs.kd),     f(rs.lambda),  f(rs.sgroup), f(rs.lhatdt),
            f(rs.lam2dt), f(rs.lhat2dt), f(rs.sgroup2)};
}

// The arrays that the old-level terms of solute s read, each from its row 1
// (x[i] is x(i)), with its reaction factors `r`, and the terms of row i from
// them.
template <class F>
struct OldInputs {
    const double *alpha, *gamma, *gamman, *clatin, *clatinn, *btermsn;
    F lam2dt, lhat2dt, sgroup2;
    OldInputs(const RunState& rs, int s, const Level& old, const Reaction<F>& r)
        : alpha(rs.alpha.data() - 1), gamma(rs.gamma.data() - 1), gamman(old.gamman.data() - 1),
          clatin(rs.clatin.column(s) - 1), clatinn(old.clatinn.column(s) - 1),
          btermsn(old.btermsn.column(s) - 1), lam2dt(r.lam2dt), lhat2dt(r.lhat2dt),
          sgroup2(r.sgroup2) {}
    // with 1/twoplus `rt` and the lateral inflow of both levels, qlatin/area
    // and qlatinn/arean
    template <bool Reactive>
    OldTerms row(double DTINV, int i, double rt, double qa, double qan) const {
        return old_terms<Reactive>(DTINV, alpha[i], gamma[i], gamman[i], rt, btermsn[i], clatin[i],
                                   qa, clatinn[i], qan, sgroup2[i], lam2dt[i], lhat2dt[i]);
    }
};

// The routines that rebuild the coefficients go through the stream in blocks
// of segments: within a block, first every quotient of the rows, which have
// no recurrence and compute side by side (vectorised), into the block's own
// arrays; then what needs the rows in order (the recurrence of the factors,
// the step's records). The block's arrays stay in the second-level cache; a
// block is long enough that each array of the run state is read in long runs
// of consecutive lines, which the longest streams fetch from memory.
namespace blocks {
constexpr int BLOCK = 512;
// The length of a block's array: one line more than the block, so that the
// same row of the block's arrays never shares the low address bits (which the
// store-to-load checks compare).
constexpr int BLOCKLEN = BLOCK + 8;

// The old-level terms of the rows of a block, row i0 + k at k.
struct OldBlock {
    double bn[BLOCKLEN], tgroup[BLOCKLEN], src[BLOCKLEN], cold[BLOCKLEN], ckeep[BLOCKLEN],
        csrc[BLOCKLEN];
};

// The lateral inflow of the rows of a block at both levels, qlatin/area and
// qlatinn/arean, which every solute takes.
struct Lateral {
    double qa[BLOCKLEN], qan[BLOCKLEN];
};
void lateral(const RunState& rs, int i0, int i1, const Level& old, Lateral& lat);

// Whether the rows i0..i1 lie within one run of equal reaction factors.
inline bool uniform(const RunState& rs, int i0, int i1) { return rs.reactend(i0) >= i1; }

// f(r) with the reaction factors r of solute s for the rows i0..i1:
// constants where the rows are uniform, the columns elsewhere.
template <class Fn>
void with_reaction(const RunState& rs, int s, int i0, int i1, Fn&& f) {
    if (uniform(rs, i0, i1))
        f(reaction(rs, s, i0));
    else
        f(reaction(rs, s));
}

// 1/twoplus of the rows i0..i1 of a solute with reaction factors `r`, from
// the current gamma.
template <class F>
void rtwoplus(const RunState& rs, int i0, int i1, const Reaction<F>& r, double* rt);

// The old-level terms of the rows i0..i1 of solute s with reaction factors
// `r`, from 1/twoplus `rt`.
template <bool Reactive, class F>
void old_terms(const RunState& rs, int i0, int i1, int s, const Level& old, const Reaction<F>& r,
               const Lateral& lat, const double* rt, OldBlock& ob);

// Row k of the block's old-level terms.
inline void put(OldBlock& ob, int k, const OldTerms& t) {
    ob.bn[k] = t.bn;
    ob.tgroup[k] = t.tgroup;
    ob.src[k] = t.src;
    ob.cold[k] = t.cold;
    ob.ckeep[k] = t.ckeep;
    ob.csrc[k] = t.csrc;
}

// The stretch terms of the rows of a block besides the old-level ones, for
// one solute: cnew = gamma/twoplus and the sorbed-phase terms (in a block
// within one run of equal reaction factors, only in its first row).
struct FixedBlock {
    double cnew[BLOCKLEN], sg[BLOCKLEN], sorbkeep[BLOCKLEN], ksorb[BLOCKLEN];
};

// The fixed terms of the rows i0..i1 of a solute with reaction factors `r`,
// from 1/twoplus `rt`; with constant factors (the rows within one run of
// equal reaction factors) the sorbed-phase terms once, in the first row only.
template <bool Reactive, class F>
void fixed_terms(const RunState& rs, int i0, int i1, const Reaction<F>& r, const double* rt,
                 FixedBlock& fb);

// The rows of stretch term t in a block's arrays: the writer's table, by the
// terms of the records' layout.
inline const double* rows(const OldBlock& ob, const FixedBlock& fb, stepterms::FwdStretch t) {
    using namespace stepterms;
    switch (t) {
        case TGROUP: return ob.tgroup;
        case SRC: return ob.src;
        case SG: return fb.sg;
    }
    return nullptr;
}
inline const double* rows(const OldBlock& ob, const FixedBlock& fb, stepterms::BwdStretch t) {
    using namespace stepterms;
    switch (t) {
        case CNEW: return fb.cnew;
        case CKEEP: return ob.ckeep;
        case CSRC: return ob.csrc;
        case SORBKEEP: return fb.sorbkeep;
        case KSORB: return fb.ksorb;
    }
    return nullptr;
}

}  // namespace blocks

// for_groups, with whether the run is reactive as a constant too:
// f(L, reactive, j0).
template <class F>
void with_lanes(const RunState& rs, F&& f) {
    const bool react = stepterms::reactive(rs);
    stepterms::for_groups(rs.NSOLUTE, [&](auto lanes, int j0) {
        if (react)
            f(lanes, std::true_type{}, j0);
        else
            f(lanes, std::false_type{}, j0);
    });
}
