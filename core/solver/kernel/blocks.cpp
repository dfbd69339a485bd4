// The fast step's terms of a block of segments, from the difference
// equations (solver/equations.hpp): 1/twoplus (E10), the old level's terms
// (E11, E15-E17), the storage zone's and the sorbed phase's (E11, E12), and
// the boundary weights (E19, E20).
#include "solver/kernel/blocks.hpp"

#include <bit>
#include <cstdint>
#include <type_traits>


// Computes, for the rows i0..i1 of one block, the coefficient terms that depend on no other row,
// plus the weights of the two boundary rows. For each solute, rtwoplus has to run first, because
// old_terms and fixed_terms both take its reciprocals; old_terms also needs the quotients that
// lateral leaves in its block arrays, shared by the solutes. Results go into the caller's block
// arrays, indexed from the block's first row, while boundary_weights writes to the run state.
void boundary_weights(RunState& rs, int last, const Array1<double>& arean) {
    const int N = last;
    const auto &area = rs.area, &q = rs.q, &aface = rs.aface, &dface = rs.dface, &deltax = rs.deltax;
    rs.usweight = eq::usweight(q(1), dface(1) * aface(1), area(1), deltax(1));
    // saven refreshes qendn and afaceendn from the first and last rows before calling this, so
    // right afterwards usweightn equals usweight. dface and deltax have no old-level copy here,
    // and both levels share them.
    rs.usweightn = eq::usweight(rs.qendn[0], dface(1) * rs.afaceendn[0], arean(1), deltax(1));
    // The mean of the downstream flux terms of the two levels; once the levels coincide, the two
    // halves add up to the single flux.
    rs.dsterms = 0.5 * (eq::dsflux(rs.DSBOUND, q(N), aface(N), area(N), deltax(N), dface(N)) +
                        eq::dsflux(rs.DSBOUND, rs.qendn[1], rs.afaceendn[1], arean(N), deltax(N), dface(N)));
}

namespace blocks {

WIDE_VECTORS void lateral(const RunState& rs, int i0, int i1, const Level& old, Lateral& __restrict lat) {
    // Shifting the pointer back by one lets the one-based segment number index it directly:
    // qlatin[1] is the first element.
    const double* __restrict qlatin = rs.qlatin.data() - 1;
    const double* __restrict area = rs.area.data() - 1;
    const double* __restrict qlatinn = old.qlatinn.data() - 1;
    const double* __restrict arean = old.arean.data() - 1;
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= i1; ++i) {
        lat.qa[i - i0] = qlatin[i] / area[i];
        lat.qan[i - i0] = qlatinn[i] / arean[i];
    }
}

template <class F>
WIDE_VECTORS void rtwoplus(const RunState& rs, int i0, int i1, const Reaction<F>& r,
                           double* __restrict rt) {
    const double* __restrict gamma = rs.gamma.data() - 1;
    // Copies of the factors: with Constant they are plain values that no store through rt can
    // change.
    const F lam2dt = r.lam2dt, lhat2dt = r.lhat2dt;
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= i1; ++i) rt[i - i0] = 1.0 / eq::twoplus(lhat2dt[i], lam2dt[i], gamma[i]);
}

template <bool Reactive, class F>
WIDE_VECTORS void old_terms(const RunState& rs, int i0, int i1, int s, const Level& old,
                            const Reaction<F>& r, const Lateral& __restrict lat,
                            const double* __restrict rt, OldBlock& __restrict ob) {
    const double DTINV = rs.DTINV;
    const OldInputs<F> in(rs, s, old, r);
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= i1; ++i) {
        // Run-state arrays take the segment number, block arrays the offset: in a block starting
        // at i0 = 513, segment 515 goes to k = 2.
        const int k = i - i0;
        put(ob, k, in.template row<Reactive>(DTINV, i, rt[k], lat.qa[k], lat.qan[k]));
    }
}

template <bool Reactive, class F>
WIDE_VECTORS void fixed_terms(const RunState& rs, int i0, int i1, const Reaction<F>& r,
                              const double* __restrict rt, FixedBlock& __restrict fb) {
    const double* __restrict gamma = rs.gamma.data() - 1;
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= i1; ++i) fb.cnew[i - i0] = eq::cnew(gamma[i], rt[i - i0]);
    // A conservative run leaves sg, sorbkeep and ksorb unwritten, so nothing may read them there.
    if constexpr (!Reactive) return;
    const F sgroup = r.sgroup, lhatdt = r.lhatdt, kd = r.kd;
    if constexpr (std::is_same_v<F, Constant>) {
        // Equal factors give equal terms in every row, so only slot 0 is filled. The later slots
        // may still hold an earlier block's values, and a reader must know that the block is
        // uniform.
        const eq::SorbTerms st = eq::sorb_terms(sgroup[i0], lhatdt[i0], kd[i0]);
        fb.sg[0] = st.sg;
        fb.sorbkeep[0] = st.sorbkeep;
        fb.ksorb[0] = st.ksorb;
    } else {
        INDEPENDENT_ITERATIONS
        for (int i = i0; i <= i1; ++i) {
            const int k = i - i0;
            const eq::SorbTerms st = eq::sorb_terms(sgroup[i], lhatdt[i], kd[i]);
            fb.sg[k] = st.sg;
            fb.sorbkeep[k] = st.sorbkeep;
            fb.ksorb[k] = st.ksorb;
        }
    }
}

// The template bodies are visible only in this file, so each combination that other files call
// needs an instantiation here; a new factor type would otherwise fail to link.
template void rtwoplus(const RunState&, int, int, const Reaction<Column>&, double*);
template void rtwoplus(const RunState&, int, int, const Reaction<Constant>&, double*);
template void fixed_terms<false>(const RunState&, int, int, const Reaction<Column>&, const double*,
                                 FixedBlock&);
template void fixed_terms<true>(const RunState&, int, int, const Reaction<Column>&, const double*,
                                FixedBlock&);
template void fixed_terms<false>(const RunState&, int, int, const Reaction<Constant>&,
                                 const double*, FixedBlock&);
template void fixed_terms<true>(const RunState&, int, int, const Reaction<Constant>&,
                                const double*, FixedBlock&);

// save_level calls these, whereas solute_block evaluates the same rows through OldInputs within
// its own loop, so a change to the terms belongs in the shared row function.
template void old_terms<false>(const RunState&, int, int, int, const Level&,
                               const Reaction<Column>&, const Lateral&, const double*, OldBlock&);
template void old_terms<true>(const RunState&, int, int, int, const Level&, const Reaction<Column>&,
                              const Lateral&, const double*, OldBlock&);
template void old_terms<false>(const RunState&, int, int, int, const Level&,
                               const Reaction<Constant>&, const Lateral&, const double*,
                               OldBlock&);
template void old_terms<true>(const RunState&, int, int, int, const Level&,
                              const Reaction<Constant>&, const Lateral&, const double*, OldBlock&);

}  // namespace blocks
