#pragma once
// The fast step's records: the terms of the difference equations (docs/model.md
// E11-E18, E21) that the step reads, combined once per change of the
// coefficients, and their layout in rs.records.
#include <cstddef>
#include <type_traits>

#include "arrays.hpp"
#include "runstate.hpp"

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
// The most solutes whose rows go side by side; MAXSOLUTE of both programs.
constexpr int SIDE_BY_SIDE = 3;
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

// The one description of the records: the length of each kind for K
// solutes (the terms of its enum, fewer where a conservative run has no
// sorbed phase or every segment is a stretch), and where each kind begins in
// rs.records: the kinds one after the other, each with room for a reactive
// run of the study's segments and solutes (a stretch for each segment at
// most). runstate.cpp
// allocates size(), preproc3, saven and the step find their records through
// it, and the writer of the stretches takes its terms in the order of the
// enums.
struct Layout {
    static constexpr int fwd(int K) { return (BN + 1) * K; }
    static constexpr int fwdstretch(bool reactive, int K, bool persegment = false) {
        return (reactive && !persegment ? SG + 1 : SG) * K;
    }
    static constexpr int bwd(int K) { return (R + 1) * K; }
    static constexpr int bwdstretch(bool reactive, int K, bool persegment = false) {
        return (reactive ? (persegment ? SORBKEEP : KSORB + 1) : CSRC) * K;
    }
    static constexpr int old(int K) { return (COLD + 1) * K; }
    static constexpr int DIAG = 2;  // an, cn
    // the sorbed records (every segment a stretch): forward SG, backward
    // SORBKEEP and KSORB, term t at sorbed_term(t) times K
    static constexpr int fwdsorbed(int K) { return (SG + 1 - SG) * K; }
    static constexpr int bwdsorbed(int K) { return (KSORB + 1 - SORBKEEP) * K; }
    static constexpr bool sorbed(FwdStretch t) { return t >= SG; }
    static constexpr bool sorbed(BwdStretch t) { return t >= SORBKEEP; }
    static constexpr int sorbed_term(FwdStretch t) { return t - SG; }
    static constexpr int sorbed_term(BwdStretch t) { return t - SORBKEEP; }

    // the kinds in the order of rs.records, and the room of each per segment
    enum Kind { FWD, FWDSTRETCH, BWD, BWDSTRETCH, OLD, DIAGONALS, KINDS };
    static constexpr int room(Kind k, int J) {
        switch (k) {
            case FWD: return fwd(J);
            case FWDSTRETCH: return fwdstretch(true, J);
            case BWD: return bwd(J);
            case BWDSTRETCH: return bwdstretch(true, J);
            case OLD: return old(J);
            case DIAGONALS: return DIAG;
            default: return 0;
        }
    }
    // where kind k begins, for records sized for S segments and J solutes
    static constexpr std::ptrdiff_t offset(Kind k, std::ptrdiff_t S, int J) {
        std::ptrdiff_t o = 0;
        for (int u = FWD; u < k; ++u) o += S * room(static_cast<Kind>(u), J);
        return o;
    }
    static constexpr std::size_t size(std::size_t S, int J) {
        return static_cast<std::size_t>(offset(KINDS, static_cast<std::ptrdiff_t>(S), J));
    }
    // the sorbed records lie in the room the stretch records leave where
    // every segment is a stretch (a run for each segment at most)
    static constexpr std::ptrdiff_t fwdsorbed_offset(std::ptrdiff_t S, int J) {
        return offset(FWDSTRETCH, S, J) + S * fwdstretch(true, J, true);
    }
    static constexpr std::ptrdiff_t bwdsorbed_offset(std::ptrdiff_t S, int J) {
        return offset(BWDSTRETCH, S, J) + S * bwdstretch(true, J, true);
    }
};
static_assert(Layout::fwdstretch(true, 1, true) + Layout::fwdsorbed(1) <= Layout::fwdstretch(true, 1) &&
              Layout::bwdstretch(true, 1, true) + Layout::bwdsorbed(1) <= Layout::bwdstretch(true, 1));

// The lengths of the records of this run.
constexpr int fwdlen(int nsolute) { return Layout::fwd(nsolute); }
constexpr int fwdstretchlen(bool reactive, int nsolute, bool persegment = false) {
    return Layout::fwdstretch(reactive, nsolute, persegment);
}
constexpr int bwdlen(int nsolute) { return Layout::bwd(nsolute); }
constexpr int bwdstretchlen(bool reactive, int nsolute, bool persegment = false) {
    return Layout::bwdstretch(reactive, nsolute, persegment);
}
constexpr int oldlen(int nsolute) { return Layout::old(nsolute); }
inline int fwdstretchlen(const RunState& rs) {
    return fwdstretchlen(reactive(rs), rs.NSOLUTE, rs.persegment);
}
inline int bwdstretchlen(const RunState& rs) {
    return bwdstretchlen(reactive(rs), rs.NSOLUTE, rs.persegment);
}
constexpr int fwdsorbedlen(int nsolute) { return Layout::fwdsorbed(nsolute); }
constexpr int bwdsorbedlen(int nsolute) { return Layout::bwdsorbed(nsolute); }
constexpr int sorbedterm(FwdStretch t) { return Layout::sorbed_term(t); }
constexpr int sorbedterm(BwdStretch t) { return Layout::sorbed_term(t); }

// The first record of each kind in rs.records, laid out for the segments
// and solutes the records are sized for.
inline double* records(RunState& rs, Layout::Kind k) {
    return rs.records.data() + Layout::offset(k, rs.recordseg, rs.recordsolute);
}
inline double* fwdterms(RunState& rs) { return records(rs, Layout::FWD); }
inline double* fwdstretchterms(RunState& rs) { return records(rs, Layout::FWDSTRETCH); }
inline double* bwdterms(RunState& rs) { return records(rs, Layout::BWD); }
inline double* bwdstretchterms(RunState& rs) { return records(rs, Layout::BWDSTRETCH); }
inline double* oldterms(RunState& rs) { return records(rs, Layout::OLD); }
inline double* diagterms(RunState& rs) { return records(rs, Layout::DIAGONALS); }
inline double* fwdsorbedterms(RunState& rs) {
    return rs.records.data() + Layout::fwdsorbed_offset(rs.recordseg, rs.recordsolute);
}
inline double* bwdsorbedterms(RunState& rs) {
    return rs.records.data() + Layout::bwdsorbed_offset(rs.recordseg, rs.recordsolute);
}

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
inline bool stretch_per_segment(const RunState& rs) { return rs.NSOLUTE > SIDE_BY_SIDE; }
// The stretch of segment i, from stretch r on.
inline int stretch_of(const RunState& rs, int i, int r = 1) {
    while (rs.stretchfirst(r + 1) <= i) ++r;
    return r;
}

// The solutes go side by side in groups of up to SIDE_BY_SIDE: calls f(L, j0)
// for each group, solutes j0 + 1 to j0 + L, with L as a constant
// (std::integral_constant) so that the loops over the solutes of a segment
// unroll. With the limits of both programs there is one group, all the
// solutes; more solutes than SIDE_BY_SIDE (a build with a larger MAXSOLUTE)
// take the path of several groups, every segment a stretch.
template <class F>
void for_groups(int nsolute, F&& f) {
    for (int j0 = 0; j0 < nsolute; j0 += SIDE_BY_SIDE) {
        switch (nsolute - j0) {
            case 1: f(std::integral_constant<int, 1>{}, j0); break;
            case 2: f(std::integral_constant<int, 2>{}, j0); break;
            default: f(std::integral_constant<int, 3>{}, j0); break;
        }
    }
}
}  // namespace stepterms
