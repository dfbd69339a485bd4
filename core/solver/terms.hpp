#pragma once
// The terms of the difference equations that the steady state, the
// coefficients and the saved previous level share, each written once.
#include <type_traits>

#include "arrays.hpp"
#include "runstate.hpp"
#include "solver/equations.hpp"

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

// Layout of the step's terms, each term with the solutes side by side (term
// t of solute j at t*NSOLUTE + j - 1). The terms that change from segment to
// segment (the factors and the old level's diagonal term) are in records per
// segment: one read by the forward sweep, one by the backward sweep, both
// written by preproc3 (the forward one also by saven). The others stay the
// same along a stretch of the stream (within a reach, under steady flow):
// they are in records per stretch, a forward and a backward one, which the
// step reads once for each stretch. COLD, read only while the old level
// differs from the current one (after a flow change, until saven), is in
// records of its own (preproc3), and so are the saved diagonals (saven).
namespace stepterms {
// forward records: the multipliers M and the right-hand side's factor of the
// old concentration BN (also saven).
enum Fwd { M, BN };
// forward stretch records: the right-hand side's factor of the old storage
// zone TGROUP and its constant source SRC; in reactive runs SG = 2·sgroup,
// the factor of the old sorbed phase.
enum FwdStretch { TGROUP, SRC, SG };
// backward records: the reciprocal pivots R.
enum Bwd { R };
// backward stretch records: the storage-zone update's factor of the new
// concentration CNEW; its old-level parts CKEEP and, in reactive runs, CSRC;
// in reactive runs the sorbed-phase update's SORBKEEP and KSORB, the latter
// for the old and the new concentration alike.
enum BwdStretch { CNEW, CKEEP, CSRC, SORBKEEP, KSORB };
// old-level records: the storage-zone update's factor of the old
// concentration COLD; in records of their own, the saved lower and upper
// diagonals an and cn (saven). With the old level equal to the current one,
// COLD is CNEW, and the step reads that instead.
enum Old { COLD };

// Where every segment is a stretch of its own (rs.persegment), the stretch
// records hold only the terms that change with the flow (TGROUP, SRC; CNEW,
// CKEEP, CSRC), and the sorbed-phase terms (SG; SORBKEEP, KSORB), which do
// not, are in sorbed records, one for each run of segments with equal
// reaction factors (rs.reactend): the step under unsteady flow then reads
// them once for each run, not for each segment.
inline bool reactive(const RunState& rs) { return rs.RUNTYPE != RunType::Conservative; }
constexpr int fwdlen(int nsolute) { return 2 * nsolute; }
constexpr int fwdstretchlen(bool reactive, int nsolute, bool persegment = false) {
    return (reactive && !persegment ? 3 : 2) * nsolute;
}
constexpr int bwdlen(int nsolute) { return nsolute; }
constexpr int bwdstretchlen(bool reactive, int nsolute, bool persegment = false) {
    return (reactive ? (persegment ? 3 : 5) : 2) * nsolute;
}
constexpr int oldlen(int nsolute) { return nsolute; }
inline int fwdstretchlen(const RunState& rs) {
    return fwdstretchlen(reactive(rs), rs.NSOLUTE, rs.persegment);
}
inline int bwdstretchlen(const RunState& rs) {
    return bwdstretchlen(reactive(rs), rs.NSOLUTE, rs.persegment);
}
// the sorbed records: forward SG, backward SORBKEEP and KSORB, term t at
// sorbedterm(t) times NSOLUTE
constexpr int fwdsorbedlen(int nsolute) { return nsolute; }
constexpr int bwdsorbedlen(int nsolute) { return 2 * nsolute; }
constexpr int sorbedterm(FwdStretch t) { return t - SG; }
constexpr int sorbedterm(BwdStretch t) { return t - SORBKEEP; }

// The first record of each kind in rs.records, each array behind room for the
// one before it in a reactive run of the segments and solutes the records are
// sized for (a stretch for each segment at most).
inline double* fwdterms(RunState& rs) { return rs.records.data(); }
inline double* room(double* p, const RunState& rs, int len) {
    return p + static_cast<std::ptrdiff_t>(rs.recordseg) * len;
}
inline double* fwdstretchterms(RunState& rs) {
    return room(fwdterms(rs), rs, fwdlen(rs.recordsolute));
}
inline double* bwdterms(RunState& rs) {
    return room(fwdstretchterms(rs), rs, fwdstretchlen(true, rs.recordsolute));
}
inline double* bwdstretchterms(RunState& rs) {
    return room(bwdterms(rs), rs, bwdlen(rs.recordsolute));
}
inline double* oldterms(RunState& rs) {
    return room(bwdstretchterms(rs), rs, bwdstretchlen(true, rs.recordsolute));
}
inline double* diagterms(RunState& rs) { return room(oldterms(rs), rs, oldlen(rs.recordsolute)); }
// the sorbed records, in the room the stretch records leave where every
// segment is a stretch (a run for each segment at most)
inline double* fwdsorbedterms(RunState& rs) {
    return room(fwdstretchterms(rs), rs, fwdstretchlen(true, rs.recordsolute, true));
}
inline double* bwdsorbedterms(RunState& rs) {
    return room(bwdstretchterms(rs), rs, bwdstretchlen(true, rs.recordsolute, true));
}
static_assert(fwdstretchlen(true, 1, true) + fwdsorbedlen(1) <= fwdstretchlen(true, 1) &&
              bwdstretchlen(true, 1, true) + bwdsorbedlen(1) <= bwdstretchlen(true, 1));

// term t of solute j along the segments, or along the stretches (where every
// segment is a stretch, the terms that change with the flow only)
inline View1<double> fwd(RunState& rs, Fwd t, int j) {
    return {fwdterms(rs) + t * rs.NSOLUTE + (j - 1), fwdlen(rs.NSOLUTE)};
}
inline View1<double> fwdstretch(RunState& rs, FwdStretch t, int j) {
    return {fwdstretchterms(rs) + t * rs.NSOLUTE + (j - 1), fwdstretchlen(rs)};
}
inline View1<double> bwd(RunState& rs, Bwd t, int j) {
    return {bwdterms(rs) + t * rs.NSOLUTE + (j - 1), bwdlen(rs.NSOLUTE)};
}
inline View1<double> bwdstretch(RunState& rs, BwdStretch t, int j) {
    return {bwdstretchterms(rs) + t * rs.NSOLUTE + (j - 1), bwdstretchlen(rs)};
}
inline View1<double> oldterm(RunState& rs, Old t, int j) {
    return {oldterms(rs) + t * rs.NSOLUTE + (j - 1), oldlen(rs.NSOLUTE)};
}
// the saved lower and upper diagonals
inline View1<double> an(RunState& rs) { return {diagterms(rs), 2}; }
inline View1<double> cn(RunState& rs) { return {diagterms(rs) + 1, 2}; }

// The stretches of the domain 1..last: rs.stretchfirst(1..nstretch) are
// their first segments, stretchfirst(nstretch + 1) is last + 1. A segment
// begins a stretch where one of its stretch terms differs, bit for bit, from
// the segment's before, or where every segment is a stretch of its own
// (blocks::StretchWriter says when): always with more solutes than go side by
// side (below).
inline bool stretch_per_segment(const RunState& rs) { return rs.NSOLUTE > 3; }
// The stretch of segment i, from stretch r on.
inline int stretch_of(const RunState& rs, int i, int r = 1) {
    while (rs.stretchfirst(r + 1) <= i) ++r;
    return r;
}

// The solutes go side by side in groups of up to three (all of them with
// the limits of both programs): calls f(L, j0) for each group, solutes j0 + 1
// to j0 + L, with L as a constant (std::integral_constant) so that the loops
// over the solutes of a segment unroll.
template <class F>
void for_groups(int nsolute, F&& f) {
    for (int j0 = 0; j0 < nsolute; j0 += 3) {
        switch (nsolute - j0) {
            case 1: f(std::integral_constant<int, 1>{}, j0); break;
            case 2: f(std::integral_constant<int, 2>{}, j0); break;
            default: f(std::integral_constant<int, 3>{}, j0); break;
        }
    }
}
}  // namespace stepterms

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

// Finds the stretches of the domain block by block, from the stretch terms of
// each block's rows, and writes each stretch's terms into its records: for
// the L solutes from j0 + 1 on, through `Store`. A row begins a stretch where
// one of its stretch terms differs, bit for bit, from the row's before. Every
// row does where the stretches are the segments: with more solutes than go
// side by side, and where a quarter of the first 64 rows would begin one
// (as under unsteady flow, whose areas change from segment to segment), so
// that the step need not go through stretches of a segment or two.
template <int L, bool Reactive, class Store>
class StretchWriter {
public:
    StretchWriter(RunState& rs, int j0)
        : rs_(rs), j0_(j0), per_segment_(stepterms::stretch_per_segment(rs)) {}
    // the rows i0..i1 (the next block), with their terms (in a block within
    // one run of equal reaction factors, the sorbed-phase ones in its first
    // row only, as fixed_terms leaves them)
    void rows(int i0, int i1, const OldBlock* const (&ob)[L], const FixedBlock* const (&fb)[L]);
    // after the last block: the stretches of the domain 1..last
    void finish(int last) {
        rs_.nstretch = n_;
        rs_.stretchfirst(n_ + 1) = last + 1;
        rs_.persegment = per_segment_;
        rs_.nsorbed = q_;
    }

private:
    static constexpr int FS = stepterms::fwdstretchlen(Reactive, 1);
    static constexpr int BS = stepterms::bwdstretchlen(Reactive, 1);
    static constexpr int NT = (FS + BS) * L;  // the terms of a row
    // whether term t (as rows() numbers them) is a sorbed-phase one
    static constexpr bool sorbed(int t) {
        using namespace stepterms;
        if (!Reactive) return false;
        return t < FS * L ? t / L == SG : (t - FS * L) / L == SORBKEEP || (t - FS * L) / L == KSORB;
    }
    static constexpr int SAMPLE = 64;         // the first rows, which tell
    RunState& rs_;
    const int j0_;
    bool per_segment_;  // every row a stretch
    int n_ = 0;          // the stretches so far
    int q_ = 0;          // the sorbed records so far (every row a stretch)
    double before_[NT];  // the terms of the row before the block
};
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
