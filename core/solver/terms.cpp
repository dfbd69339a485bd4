// The step's terms, combined from the difference equations (equations.hpp)
// once per change of the coefficients: the boundary weights, and the terms
// of the rows of a block of segments and of the stretches.
#include "solver/terms.hpp"

#include <bit>
#include <cstdint>
#include <type_traits>


// The old level's flow and face area are taken from qendn and afaceendn, which hold just the two
// end rows (0 upstream, 1 downstream), while its area comes from arean. Grid spacing and
// dispersion are the same for both levels. The current aface must be filled before this runs.
void boundary_weights(RunState& rs, int last, const Array1<double>& arean) {
    const int N = last;
    const auto &area = rs.area, &q = rs.q, &aface = rs.aface, &dface = rs.dface, &deltax = rs.deltax;
    rs.usweight = eq::usweight(q(1), dface(1) * aface(1), area(1), deltax(1));
    rs.usweightn = eq::usweight(rs.qendn[0], dface(1) * rs.afaceendn[0], arean(1), deltax(1));
    // The downstream term is the mean of the fluxes at the two levels, so it can be added once to
    // the last row; the upstream weights stay separate for each level.
    rs.dsterms = 0.5 * (eq::dsflux(rs.DSBOUND, q(N), aface(N), area(N), deltax(N), dface(N)) +
                        eq::dsflux(rs.DSBOUND, rs.qendn[1], rs.afaceendn[1], arean(N), deltax(N), dface(N)));
}

namespace blocks {

// Does the divisions by area once per block, so that old_terms only multiplies by the quotients,
// whatever the number of solutes. Both areas must be nonzero, and i1 - i0 must stay below
// BLOCKLEN.
WIDE_VECTORS void lateral(const RunState& rs, int i0, int i1, const Level& old, Lateral& __restrict lat) {
    // Shifting each pointer back by one lets the loop use segment numbers from 1, while the
    // block's arrays count from 0 at row i0.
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

// The reciprocal is kept because old_terms and fixed_terms both multiply by it. It reads the
// current gamma, so gamma must be up to date for these rows before the call.
template <class F>
WIDE_VECTORS void rtwoplus(const RunState& rs, int i0, int i1, const Reaction<F>& r,
                           double* __restrict rt) {
    const double* __restrict gamma = rs.gamma.data() - 1;
    const F lam2dt = r.lam2dt, lhat2dt = r.lhat2dt;
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= i1; ++i) rt[i - i0] = 1.0 / eq::twoplus(lhat2dt[i], lam2dt[i], gamma[i]);
}

// Needs rt and lat filled beforehand for the same rows i0..i1, since all three are indexed by the
// offset from i0. The rows do not depend on each other, which is what allows them to be computed
// side by side.
template <bool Reactive, class F>
WIDE_VECTORS void old_terms(const RunState& rs, int i0, int i1, int s, const Level& old,
                            const Reaction<F>& r, const Lateral& __restrict lat,
                            const double* __restrict rt, OldBlock& __restrict ob) {
    const double DTINV = rs.DTINV;
    const OldInputs<F> in(rs, s, old, r);
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= i1; ++i) {
        const int k = i - i0;
        put(ob, k, in.template row<Reactive>(DTINV, i, rt[k], lat.qa[k], lat.qan[k]));
    }
}

// These terms depend on the current level only, unlike those of old_terms.
template <bool Reactive, class F>
WIDE_VECTORS void fixed_terms(const RunState& rs, int i0, int i1, const Reaction<F>& r,
                              const double* __restrict rt, FixedBlock& __restrict fb) {
    const double* __restrict gamma = rs.gamma.data() - 1;
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= i1; ++i) fb.cnew[i - i0] = eq::cnew(gamma[i], rt[i - i0]);
    // In a conservative run the sorbed arrays stay unset; StretchWriter with Reactive false takes
    // no pointer to them.
    if constexpr (!Reactive) return;
    const F sgroup = r.sgroup, lhatdt = r.lhatdt, kd = r.kd;
    // With constant factors just element 0 is written and the rest of the arrays is left as it
    // was. A reader must therefore use row 0 in a uniform block, and the Constant form must be
    // chosen by the same uniform test that the reader applies, as with_reaction does.
    if constexpr (std::is_same_v<F, Constant>) {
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

// The template bodies are in this source file, so each combination that other sources call has to
// be instantiated here.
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

namespace {

// The bits of a double, read in place.
typedef std::uint64_t __attribute__((may_alias)) Bits;

}  // namespace

// Works in three steps: lists the terms of the block's rows by pointer, marks the rows whose terms
// differ from the row before, then writes a record for each marked row. Blocks must come in order
// from segment 1, because n_, q_, before_ and per_segment_ carry over from one block to the next.
template <int L, bool Reactive, class Store>
WIDE_VECTORS void StretchWriter<L, Reactive, Store>::rows(int i0, int i1,
                                                          const OldBlock* const (&ob)[L],
                                                          const FixedBlock* const (&fb)[L]) {
    using namespace stepterms;
    const bool uniform = blocks::uniform(rs_, i0, i1);
    // term t of solute j: forward ones at t·L + j, then the backward ones
    const double* x[NT];
    // For example, with L = 2 in a reactive run there are 16 pointers: SG of the second solute is
    // at 2*2 + 1 = 5, the backward terms begin at 3*2 = 6, and KSORB of the second solute is at 6
    // + 4*2 + 1 = 15.
    for (int j = 0; j < L; ++j) {
        const double** f = x + j;
        const double** b = x + FS * L + j;
        f[TGROUP * L] = ob[j]->tgroup;
        f[SRC * L] = ob[j]->src;
        b[CNEW * L] = fb[j]->cnew;
        b[CKEEP * L] = ob[j]->ckeep;
        if constexpr (Reactive) {
            f[SG * L] = fb[j]->sg;
            b[CSRC * L] = ob[j]->csrc;
            b[SORBKEEP * L] = fb[j]->sorbkeep;
            b[KSORB * L] = fb[j]->ksorb;
        }
    }
    const int n = i1 - i0 + 1;
    const int K = rs_.NSOLUTE;
    // This local object hides the block function put, so the record writes below go through Store.
    const Store put;
    double* fwdst = fwdstretchterms(rs_) + j0_;
    double* bwdst = bwdstretchterms(rs_) + j0_;
    // the bits by which each row's terms differ from the row's before (not
    // needed once every row is a stretch)
    Bits change[BLOCKLEN];
    // Comparison runs only with three solutes or fewer, which form a single group. With more,
    // every group takes each row as a stretch, so the groups cannot disagree on where stretches
    // begin.
    if (!per_segment_) {
        // the terms that may change within the block (the sorbed-phase ones
        // of a uniform block are the same in every row, and only in its first)
        const Bits* y[NT];
        int ny = 0;
        // In a uniform block the sorbed terms must be left out, as their rows after the first hold
        // no values.
        for (int t = 0; t < NT; ++t)
            if (!(uniform && sorbed(t))) y[ny++] = reinterpret_cast<const Bits*>(x[t]);
        // rows k0..k1-1, comparing four terms at a time
        auto mark = [&](int k0, int k1) {
            // Clears the marks as well as setting one: segment 1 has no row before it and must
            // begin the first stretch.
            for (int k = k0; k < k1; ++k) change[k] = k == 0 && i0 == 1;
            // The first row of a later block is compared with the saved terms of the block before.
            // All terms take part here, the sorbed ones too, since row 0 is filled even in a
            // uniform block.
            if (k0 == 0 && i0 > 1)
                for (int t = 0; t < NT; ++t)
                    change[0] |= std::bit_cast<Bits>(x[t][0]) ^ std::bit_cast<Bits>(before_[t]);
            const int k = std::max(k0, 1);
            int t = 0;
            // An exclusive or is zero only for identical bits, so change stays zero only if no
            // term differs. Thus 0.0 and -0.0 count as different. With one solute in a reactive
            // uniform block five terms remain: four go here, one in the loop below.
            for (; t + 4 <= ny; t += 4) {
                const Bits *__restrict a = y[t], *__restrict b = y[t + 1];
                const Bits *__restrict c = y[t + 2], *__restrict d = y[t + 3];
                INDEPENDENT_ITERATIONS
                for (int i = k; i < k1; ++i)
                    change[i] |= (a[i] ^ a[i - 1]) | (b[i] ^ b[i - 1]) | (c[i] ^ c[i - 1]) |
                                 (d[i] ^ d[i - 1]);
            }
            for (; t < ny; ++t) {
                const Bits* __restrict a = y[t];
                INDEPENDENT_ITERATIONS
                for (int i = k; i < k1; ++i) change[i] |= a[i] ^ a[i - 1];
            }
        };
        int marked = 0;
        if (i0 == 1) {
            // Where a quarter of the first rows begin a stretch, every row is one.
            marked = std::min(n, SAMPLE);
            mark(0, marked);
            int begun = 0;
            for (int k = 0; k < marked; ++k) begun += change[k] != 0;
            // The test is strict: of 64 rows, 17 beginnings switch to a stretch per segment and 16
            // do not. As segment 1 counts as a beginning, a domain of up to three segments always
            // switches. The choice then holds for all later blocks.
            per_segment_ = 4 * begun > marked;
        }
        if (!per_segment_) {
            // In the first block this goes on after the sample; in later ones marked is 0 and it
            // covers the whole block.
            mark(marked, n);
            // Saves the last row for the next block's comparison, with the sorbed terms from row 0
            // where that is the only one filled.
            for (int t = 0; t < NT; ++t) before_[t] = x[t][uniform && sorbed(t) ? 0 : n - 1];
        }
    }
    // the terms of row k into the records of stretch r, in the order of
    // their addresses (from the blocks' arrays by name: through x, whose
    // pointers do not stay in registers, the refactorisation takes a tenth
    // longer); where every row is a stretch, the sorbed-phase ones apart, into
    // the sorbed records of run q when the row begins one
    const int FSL = fwdstretchlen(Reactive, K, per_segment_);
    // The record lengths count all K solutes, not the L of this group; each group fills its own
    // places, from j0_ on, in the same records.
    const int BSL = bwdstretchlen(Reactive, K, per_segment_);
    auto terms = [&](double* rec, int t, auto value) {
        for (int j = 0; j < L; ++j) put(rec + t * K + j, value(j));
    };
    auto write = [&](int k, int r) {
        double* f = fwdst + static_cast<std::ptrdiff_t>(r - 1) * FSL;
        double* b = bwdst + static_cast<std::ptrdiff_t>(r - 1) * BSL;
        const int ks = uniform ? 0 : k;  // the row of the sorbed-phase terms
        terms(f, TGROUP, [&](int j) { return ob[j]->tgroup[k]; });
        terms(f, SRC, [&](int j) { return ob[j]->src[k]; });
        if constexpr (Reactive)
            if (!per_segment_) terms(f, SG, [&](int j) { return fb[j]->sg[ks]; });
        terms(b, CNEW, [&](int j) { return fb[j]->cnew[k]; });
        terms(b, CKEEP, [&](int j) { return ob[j]->ckeep[k]; });
        if constexpr (Reactive) {
            terms(b, CSRC, [&](int j) { return ob[j]->csrc[k]; });
            if (!per_segment_) {
                terms(b, SORBKEEP, [&](int j) { return fb[j]->sorbkeep[ks]; });
                terms(b, KSORB, [&](int j) { return fb[j]->ksorb[ks]; });
            }
        }
    };
    // The sorbed records number their terms from zero again, so SORBKEEP goes to offset 0 and
    // KSORB to offset K.
    auto write_sorbed = [&](int k, int q) {
        double* f = fwdsorbedterms(rs_) + j0_ + static_cast<std::ptrdiff_t>(q - 1) * fwdsorbedlen(K);
        double* b = bwdsorbedterms(rs_) + j0_ + static_cast<std::ptrdiff_t>(q - 1) * bwdsorbedlen(K);
        const int ks = uniform ? 0 : k;
        terms(f, sorbedterm(SG), [&](int j) { return fb[j]->sg[ks]; });
        terms(b, sorbedterm(SORBKEEP), [&](int j) { return fb[j]->sorbkeep[ks]; });
        terms(b, sorbedterm(KSORB), [&](int j) { return fb[j]->ksorb[ks]; });
    };
    int* first = rs_.stretchfirst.data() - 1;
    const int* runend = rs_.reactend.data() - 1;
    int r = n_;  // (locals, which the stores of the records cannot change)
    int q = q_;
    for (int k = 0; k < n; ++k) {
        if (!per_segment_ && change[k] == 0) continue;
        const int i = i0 + k;
        first[++r] = i;
        write(k, r);
        // A run begins where the segment before ends its own run. With runs 1..5 and 6..9,
        // reactend(5) is 5, so segment 6 gets the second sorbed record. Testing i == 1 first
        // avoids reading before the array, and reactend covers the domain, so a run crossing a
        // block boundary is written once.
        if (Reactive && per_segment_ && (i == 1 || runend[i - 1] == i - 1)) write_sorbed(k, ++q);
    }
    n_ = r;
    q_ = q;
}

// The group sizes 1 to 3 are those for_groups can pass, each with both kinds of run and both
// stores.
template class StretchWriter<1, false, CachedStore>;
template class StretchWriter<2, false, CachedStore>;
template class StretchWriter<3, false, CachedStore>;
template class StretchWriter<1, true, CachedStore>;
template class StretchWriter<2, true, CachedStore>;
template class StretchWriter<3, true, CachedStore>;
template class StretchWriter<1, false, StreamStore>;
template class StretchWriter<2, false, StreamStore>;
template class StretchWriter<3, false, StreamStore>;
template class StretchWriter<1, true, StreamStore>;
template class StretchWriter<2, true, StreamStore>;
template class StretchWriter<3, true, StreamStore>;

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
