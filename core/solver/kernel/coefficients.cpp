// The fast step's coefficients: preproc3 block by block (the transport rows
// E5-E9, the diagonal and the old level's terms E10, E13-E17, the factors
// E21), and the level saved by saven (solver/kernel/kernel.hpp).
#include <algorithm>
#include <bit>
#include <cstdint>

#include "solver/equations.hpp"
#include "solver/kernel/kernel.hpp"
#include "solver/kernel/stretches.hpp"
#include "solver/plain_step.hpp"
#include "solver/tridiag.hpp"

namespace kernel {

namespace {

using blocks::BLOCK;

}  // namespace

// rs.reactend of the segments 1..last, from the last one up.
void reaction_runs(RunState& rs, int last) {
    const auto same = [&](int i) {
        for (int j = 1; j <= rs.NSOLUTE; ++j)
            for (const Array2<double>* v :
                 {&rs.kd, &rs.lambda, &rs.sgroup, &rs.lhatdt, &rs.lam2dt, &rs.lhat2dt, &rs.sgroup2})
                if (std::bit_cast<std::uint64_t>((*v)(i, j)) !=
                    std::bit_cast<std::uint64_t>((*v)(i + 1, j)))
                    return false;
        return true;
    };
    rs.reactend(last) = last;
    for (int i = last - 1; i >= 1; --i) rs.reactend(i) = same(i) ? rs.reactend(i + 1) : i;
}

namespace {

// The size of the step's records above which preproc3 streams them to memory:
// a core's share of the last-level cache of these machines (32 MiB for 15
// cores). Above it the records would not stay there for the step that reads
// them, and fetching each line only to overwrite it costs the refactorisation
// a sixth more (measured at 50,000 segments), with the step after it no faster.
constexpr std::ptrdiff_t STREAM_BYTES = std::ptrdiff_t{2} << 20;

// The transport rows i0..i1 of the current flow (the first block's rows from
// i0 = 1, the last one's to i1 = last): aface, a, c and gamma into the run
// state, transb into the block's array (row i0 + k at k).
WIDE_VECTORS void transport_block(RunState& rs, int i0, int i1, int last,
                                  double* __restrict transb) {
    const double DTINV = rs.DTINV;
    double* __restrict aface = rs.aface.data() - 1;
    double* __restrict a = rs.a.data() - 1;
    double* __restrict c = rs.c.data() - 1;
    double* __restrict gamma = rs.gamma.data() - 1;
    const double* __restrict q = rs.q.data() - 1;
    const double* __restrict area = rs.area.data() - 1;
    const double* __restrict area2 = rs.area2.data() - 1;
    const double* __restrict alpha = rs.alpha.data() - 1;
    const double* __restrict qlatin = rs.qlatin.data() - 1;
    const double* __restrict deltax = rs.deltax.data() - 1;
    const double* __restrict dface = rs.dface.data() - 1;
    const double* __restrict hdiv = rs.hdiv.data() - 1;
    const double* __restrict hdivf = rs.hdivf.data() - 1;
    const double* __restrict hadv = rs.hadv.data() - 1;

    // the interior rows, from the face areas of their faces (the one above
    // the block from the block before)
    const int k0 = std::max(i0, 2), k1 = std::min(i1, last - 1);
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= k1; ++i) aface[i] = eq::face_area(hdivf[i], area[i], hdiv[i], area[i + 1]);
    INDEPENDENT_ITERATIONS
    for (int i = k0; i <= k1; ++i) {
        const eq::Spans h = eq::spans(deltax[i - 1], deltax[i], deltax[i + 1]);
        const eq::Row r =
            eq::interior_row(q[i], area[i], deltax[i], qlatin[i], hadv[i], h.hplusb, h.hplusf,
                             h.hmultb, h.hmultf, eq::dispersion_area(dface[i - 1], aface[i - 1]),
                             eq::dispersion_area(dface[i], aface[i]));
        a[i] = r.a;
        transb[i - i0] = r.transb;
        c[i] = r.c;
    }
    // the boundary rows
    for (int i : {1, last}) {
        if (i < i0 || i > i1) continue;
        double ad = i > 1 ? eq::dispersion_area(dface[i - 1], aface[i - 1]) : 0.0;
        const plain::TransportRow t = plain::transport_row(rs, i, last, ad);
        aface[i] = t.aface;
        a[i] = t.a;
        transb[i - i0] = t.transb;
        c[i] = t.c;
    }
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= i1; ++i) gamma[i] = eq::exchange_factor(area[i], alpha[i], DTINV, area2[i]);
}

// The terms of solute s in the rows of a block that the factors and the
// step take: the diagonal and the stretch terms (the old-level ones among
// them).
struct SoluteBlock {
    double b[blocks::BLOCKLEN], rt[blocks::BLOCKLEN];
    blocks::OldBlock old;
    blocks::FixedBlock fixed;
};

// The rows i0..i1 of the coefficients of solute s that have no recurrence:
// bterms into the run state (saven reads it), the rest into `sb`.
template <bool Reactive, class F>
WIDE_VECTORS void solute_block(RunState& rs, int i0, int i1, int s, const Level& old,
                               const Reaction<F>& r, const blocks::Lateral& __restrict lat,
                               const double* __restrict transb, SoluteBlock& __restrict sb) {
    const double DTINV = rs.DTINV;
    const OldInputs<F> in(rs, s, old, r);
    const F kd = r.kd, sgroup = r.sgroup, lambda = r.lambda;
    double* __restrict bterms = rs.bterms.column(s) - 1;
    blocks::rtwoplus(rs, i0, i1, r, sb.rt);
    blocks::fixed_terms<Reactive>(rs, i0, i1, r, sb.rt, sb.fixed);
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= i1; ++i) {
        const int k = i - i0;
        const double bt = bterms[i] = eq::bterms(transb[k], kd[i], sgroup[i], lambda[i]);
        sb.b[k] = eq::diagonal(bt, DTINV, in.alpha[i], sb.fixed.cnew[k]);
        put(sb.old, k, in.template row<Reactive>(DTINV, i, sb.rt[k], lat.qa[k], lat.qan[k]));
    }
}

// The coefficients of preproc3 for the L solutes from j0 + 1 on, block by
// block: the rows without recurrence, then the factors (the rows of E21,
// the solutes overlapped) and the step's terms into its records, and the
// stretches with their terms. Only what a later call reads is stored: a, c,
// aface, gamma and bterms for saven, the rest in the step's records, through
// `put` (with all solutes in one group the records are written whole, in
// order).
template <int L, bool Reactive, class Store>
void coefficients(RunState& rs, int N, const Level& old, int j0) {
    const Store put;
    using namespace stepterms;
    const int K = rs.NSOLUTE;
    const int FL = fwdlen(K), BL = bwdlen(K), OL = oldlen(K);
    double transb[blocks::BLOCKLEN];
    blocks::Lateral lat;
    SoluteBlock sb[L];
    const blocks::OldBlock* ob[L];
    const blocks::FixedBlock* fb[L];
    for (int j = 0; j < L; ++j) {
        ob[j] = &sb[j].old;
        fb[j] = &sb[j].fixed;
    }
    blocks::StretchWriter<L, Reactive, Store> stretches(rs, j0);
    double rprev[L] = {};
    for (int i0 = 1; i0 <= N; i0 += BLOCK) {
        const int i1 = std::min(N, i0 + BLOCK - 1);
        transport_block(rs, i0, i1, N, transb);
        blocks::lateral(rs, i0, i1, old, lat);
        for (int j = 0; j < L; ++j)
            blocks::with_reaction(rs, j0 + j + 1, i0, i1, [&](const auto& r) {
                solute_block<Reactive>(rs, i0, i1, j0 + j + 1, old, r, lat, transb, sb[j]);
            });
        auto at = [&](double* rec, int len) {
            return rec + static_cast<std::ptrdiff_t>(i0 - 1) * len + j0;
        };
        double* fwd = at(fwdterms(rs), FL);
        double* bwd = at(bwdterms(rs), BL);
        double* oldrec = at(oldterms(rs), OL);
        for (int i = i0; i <= i1; ++i, fwd += FL, bwd += BL, oldrec += OL) {
            const int k = i - i0;
            double m[L];
            for (int j = 0; j < L; ++j) {
                if (i == 1) {
                    m[j] = 0.0;
                    rprev[j] = 1.0 / sb[j].b[0];
                } else {
                    const tridiag::FactorRow f =
                        tridiag::factor_row(rs.a(i), sb[j].b[k], rs.c(i - 1), rprev[j]);
                    m[j] = f.m;
                    rprev[j] = f.r;
                }
            }
            // each record in the order of its addresses, so that its lines
            // fill one after the other
            auto terms = [&](double* rec, int t, auto value) {
                for (int j = 0; j < L; ++j) put(rec + t * K + j, value(j));
            };
            terms(fwd, M, [&](int j) { return m[j]; });
            terms(fwd, BN, [&](int j) { return sb[j].old.bn[k]; });
            terms(bwd, R, [&](int j) { return rprev[j]; });
            terms(oldrec, COLD, [&](int j) { return sb[j].old.cold[k]; });
        }
        stretches.rows(i0, i1, ob, fb);
    }
    stretches.finish(N);
}

}  // namespace

void preproc3(RunState& rs, int last, const Level& old) {
    using namespace stepterms;
    rs.levelsaved = false;
    // Records written whole and larger than the caches keep go straight to
    // memory.
    const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(last) * sizeof(double) *
                                 (fwdlen(rs.NSOLUTE) + bwdlen(rs.NSOLUTE) + oldlen(rs.NSOLUTE));
    const bool stream = rs.NSOLUTE <= 3 && bytes > STREAM_BYTES;
    with_lanes(rs, [&](auto lanes, auto react, int j0) {
        if (stream)
            coefficients<lanes(), react(), StreamStore>(rs, last, old, j0);
        else
            coefficients<lanes(), react(), CachedStore>(rs, last, old, j0);
    });
    if (stream) StreamStore::fence();
    boundary_weights(rs, last, old.arean);
}


namespace {

// The current level saved in the rows i0..i1 of a block.
void save_rows(RunState& rs, int i0, int i1) {
    using namespace stepterms;
    for (int i = i0; i <= i1; ++i) {
        rs.arean(i) = rs.area(i);
        rs.gamman(i) = rs.gamma(i);
        rs.qlatinn(i) = rs.qlatin(i);
        an(rs)(i) = rs.a(i);
        cn(rs)(i) = rs.c(i);
    }
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        for (int i = i0; i <= i1; ++i) {
            rs.btermsn(i, j) = rs.bterms(i, j);
            rs.clatinn(i, j) = rs.clatin(i, j);
        }
    }
}

// saven for the L solutes from j0 + 1 on (the first group saves the level),
// block by block: the terms of the old level, now equal to the current one,
// into the records, and the stretches anew.
template <int L, bool Reactive>
void save_level(RunState& rs, int last, int j0) {
    using namespace stepterms;
    const int K = rs.NSOLUTE, FL = fwdlen(K);
    // the old level is the current one: its terms from the current arrays
    const Level current{rs.bterms, rs.gamma, rs.qlatin, rs.clatin, rs.area};
    double rt[blocks::BLOCKLEN];
    blocks::Lateral lat;
    blocks::OldBlock ob[L];
    blocks::FixedBlock fb[L];
    const blocks::OldBlock* obp[L];
    const blocks::FixedBlock* fbp[L];
    for (int j = 0; j < L; ++j) {
        obp[j] = &ob[j];
        fbp[j] = &fb[j];
    }
    blocks::StretchWriter<L, Reactive, CachedStore> stretches(rs, j0);
    for (int i0 = 1; i0 <= last; i0 += blocks::BLOCK) {
        const int i1 = std::min(last, i0 + blocks::BLOCK - 1);
        if (j0 == 0) save_rows(rs, i0, i1);
        blocks::lateral(rs, i0, i1, current, lat);
        for (int j = 0; j < L; ++j) {
            const int s = j0 + j + 1;
            blocks::with_reaction(rs, s, i0, i1, [&](const auto& r) {
                blocks::rtwoplus(rs, i0, i1, r, rt);
                blocks::old_terms<Reactive>(rs, i0, i1, s, current, r, lat, rt, ob[j]);
                blocks::fixed_terms<Reactive>(rs, i0, i1, r, rt, fb[j]);
            });
            double* fwd = fwdterms(rs) + static_cast<std::ptrdiff_t>(i0 - 1) * FL + BN * K + s - 1;
            for (int k = 0; k <= i1 - i0; ++k, fwd += FL) *fwd = ob[j].bn[k];
        }
        stretches.rows(i0, i1, obp, fbp);
    }
    stretches.finish(last);
}

}  // namespace

void saven(RunState& rs, int last) {
    // Between flow changes the level saved last is still the current one.
    if (rs.levelsaved) return;
    rs.qendn = {rs.q(1), rs.q(last)};
    rs.afaceendn = {rs.aface(1), rs.aface(last)};
    with_lanes(rs, [&](auto lanes, auto react, int j0) { save_level<lanes(), react()>(rs, last, j0); });
    boundary_weights(rs, last, rs.arean);
    rs.levelsaved = true;
}

}  // namespace kernel
