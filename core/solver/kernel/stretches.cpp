// The stretches of the stream and their terms in the records
// (solver/kernel/stretches.hpp).
#include "solver/kernel/stretches.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace blocks {

// Points x at the arrays of the terms, forward ones first, with the L solutes of a term side by
// side. sorbed() recovers the term from the position alone, so both must keep to this order: with
// L = 2, x[3] is term 1 of the second solute.
template <int L, bool Reactive, class Store>
void StretchWriter<L, Reactive, Store>::table(Block& b) {
    using namespace stepterms;
    for (int j = 0; j < L; ++j) {
        for (int t = 0; t < FS; ++t)
            b.x[t * L + j] = blocks::rows(*b.ob[j], *b.fb[j], static_cast<FwdStretch>(t));
        for (int t = 0; t < BS; ++t)
            b.x[(FS + t) * L + j] = blocks::rows(*b.ob[j], *b.fb[j], static_cast<BwdStretch>(t));
    }
}

// Gathers the differences by exclusive or, so a row stays unmarked only if each compared term has
// the same bits; 0.0 and -0.0 count as different. It touches change[k0..k1-1] alone, which lets
// find_changes mark a block in two parts.
template <int L, bool Reactive, class Store>
WIDE_VECTORS void StretchWriter<L, Reactive, Store>::mark(const Block& b, int k0, int k1,
                                                          Bits* change) const {
    // the terms that may change within the block (the sorbed-phase ones of a
    // uniform block are the same in every row, and only in its first)
    const Bits* y[NT];
    int ny = 0;
    for (int t = 0; t < NT; ++t)
        if (!(b.uniform && sorbed(t))) y[ny++] = reinterpret_cast<const Bits*>(b.x[t]);
    // The first row of the domain has none before it and begins a stretch whatever its terms. The
    // other rows must start from zero, as the loops below only add bits.
    for (int k = k0; k < k1; ++k) change[k] = k == 0 && b.i0 == 1;
    // The first row of a later block is held against before_, sorbed-phase terms included even in
    // a uniform block, since a new run of reaction factors may begin right here.
    if (k0 == 0 && b.i0 > 1)
        for (int t = 0; t < NT; ++t)
            change[0] |= std::bit_cast<Bits>(b.x[t][0]) ^ std::bit_cast<Bits>(before_[t]);
    // Row 0 is settled above, and p[i - 1] would lie before its array.
    const int k = std::max(k0, 1);
    // four terms at a time
    int t = 0;
    for (; t + 4 <= ny; t += 4) {
        const Bits *__restrict p = y[t], *__restrict q = y[t + 1];
        const Bits *__restrict u = y[t + 2], *__restrict v = y[t + 3];
        INDEPENDENT_ITERATIONS
        for (int i = k; i < k1; ++i)
            change[i] |= (p[i] ^ p[i - 1]) | (q[i] ^ q[i - 1]) | (u[i] ^ u[i - 1]) |
                         (v[i] ^ v[i - 1]);
    }
    for (; t < ny; ++t) {
        const Bits* __restrict p = y[t];
        INDEPENDENT_ITERATIONS
        for (int i = k; i < k1; ++i) change[i] |= p[i] ^ p[i - 1];
    }
}

template <int L, bool Reactive, class Store>
void StretchWriter<L, Reactive, Store>::find_changes(const Block& b, Bits* change) {
    // Stays 0 in later blocks, which are then marked whole; in the first block the second call of
    // mark goes on after the sample.
    int marked = 0;
    if (b.i0 == 1) {
        marked = std::min(b.n, SAMPLE);
        mark(b, 0, marked, change);
        int begun = 0;
        for (int k = 0; k < marked; ++k) begun += change[k] != 0;
        // More than a quarter, not just a quarter: 17 rows of 64 pass (68 > 64), 16 do not. The
        // first row counts too, so a first block of three rows or fewer passes in any case (4 >
        // 3).
        per_segment_ = 4 * begun > marked;
    }
    // Leaves before_ and the rest of change unset, so rows must not read change once per_segment_
    // holds.
    if (per_segment_) return;
    mark(b, marked, b.n, change);
    for (int t = 0; t < NT; ++t) before_[t] = b.x[t][b.uniform && sorbed(t) ? 0 : b.n - 1];
}

// The terms in the order of their addresses, from the blocks' arrays by name:
// through the table, whose pointers do not stay in registers, the
// refactorisation takes a tenth longer.
template <int L, bool Reactive, class Store>
void StretchWriter<L, Reactive, Store>::write(const Block& b, int k, int r) const {
    using namespace stepterms;
    const int K = rs_.NSOLUTE;
    const Store put;
    const auto ob = b.ob;
    const auto fb = b.fb;
    // The records hold all K solutes of a term together and this writer fills L of them, from j0_
    // on: with K = 5 and j0_ = 3, term t goes to places 5t + 3 and 5t + 4.
    auto terms = [&](double* rec, int t, auto value) {
        for (int j = 0; j < L; ++j) put(rec + t * K + j, value(j));
    };
    double* f = b.fwdst + static_cast<std::ptrdiff_t>(r - 1) * b.fsl;
    double* w = b.bwdst + static_cast<std::ptrdiff_t>(r - 1) * b.bsl;
    const int ks = b.uniform ? 0 : k;  // the row of the sorbed-phase terms
    terms(f, TGROUP, [&](int j) { return ob[j]->tgroup[k]; });
    terms(f, SRC, [&](int j) { return ob[j]->src[k]; });
    if constexpr (Reactive)
        if (!per_segment_) terms(f, SG, [&](int j) { return fb[j]->sg[ks]; });
    terms(w, CNEW, [&](int j) { return fb[j]->cnew[k]; });
    terms(w, CKEEP, [&](int j) { return ob[j]->ckeep[k]; });
    if constexpr (Reactive) {
        terms(w, CSRC, [&](int j) { return ob[j]->csrc[k]; });
        if (!per_segment_) {
            terms(w, SORBKEEP, [&](int j) { return fb[j]->sorbkeep[ks]; });
            terms(w, KSORB, [&](int j) { return fb[j]->ksorb[ks]; });
        }
    }
}

template <int L, bool Reactive, class Store>
void StretchWriter<L, Reactive, Store>::write_sorbed(const Block& b, int k, int q) const {
    using namespace stepterms;
    const int K = rs_.NSOLUTE;
    const Store put;
    auto terms = [&](double* rec, int t, auto value) {
        for (int j = 0; j < L; ++j) put(rec + t * K + j, value(j));
    };
    double* f = b.fwdsorb + static_cast<std::ptrdiff_t>(q - 1) * fwdsorbedlen(K);
    double* w = b.bwdsorb + static_cast<std::ptrdiff_t>(q - 1) * bwdsorbedlen(K);
    const int ks = b.uniform ? 0 : k;
    terms(f, sorbedterm(SG), [&](int j) { return b.fb[j]->sg[ks]; });
    terms(w, sorbedterm(SORBKEEP), [&](int j) { return b.fb[j]->sorbkeep[ks]; });
    terms(w, sorbedterm(KSORB), [&](int j) { return b.fb[j]->ksorb[ks]; });
}

template <int L, bool Reactive, class Store>
WIDE_VECTORS void StretchWriter<L, Reactive, Store>::rows(int i0, int i1,
                                                          const OldBlock* const (&ob)[L],
                                                          const FixedBlock* const (&fb)[L]) {
    using namespace stepterms;
    Block b{i0, i1 - i0 + 1, blocks::uniform(rs_, i0, i1), ob, fb, {},
            fwdstretchterms(rs_) + j0_, bwdstretchterms(rs_) + j0_,
            fwdsorbedterms(rs_) + j0_, bwdsorbedterms(rs_) + j0_, 0, 0};
    table(b);
    // the bits by which each row's terms differ from the row's before (not
    // needed once every row is a stretch)
    Bits change[BLOCKLEN];
    if (!per_segment_) find_changes(b, change);
    // The lengths wait for find_changes, which may just have set per_segment_ and so taken the
    // sorbed-phase terms out of the stretch records.
    b.fsl = fwdstretchlen(Reactive, rs_.NSOLUTE, per_segment_);
    b.bsl = bwdstretchlen(Reactive, rs_.NSOLUTE, per_segment_);
    int* first = rs_.stretchfirst.data() - 1;
    const int* runend = rs_.reactend.data() - 1;
    int r = n_;  // (locals, which the stores of the records cannot change)
    int q = q_;
    for (int k = 0; k < b.n; ++k) {
        if (!per_segment_ && change[k] == 0) continue;
        const int i = i0 + k;
        // Stretch r ends at the row before first[r + 1]; finish closes the last one with last + 1.
        first[++r] = i;
        write(b, k, r);
        // One sorbed record per run of equal reaction factors, written at the run's first row: row
        // 1, or a row whose predecessor ends its own run.
        if (Reactive && per_segment_ && (i == 1 || runend[i - 1] == i - 1)) write_sorbed(b, k, ++q);
    }
    n_ = r;
    q_ = q;
}

// The members are defined in this source file, so each combination used elsewhere has to be
// instantiated here or it will not link.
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

}  // namespace blocks
