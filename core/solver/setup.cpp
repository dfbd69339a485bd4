// Grid factors, reaction factors, the coefficients of the difference
// equations with their factorisation, and the change schedule.
#include "solver/setup.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <sstream>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"
#include "solver/plain_step.hpp"
#include "solver/terms.hpp"
#include "solver/tridiag.hpp"

namespace {

constexpr double NEVER = 9.99e101;  // begin time of a change that never comes

// Values the difference equations cannot use, rejected before anything is
// computed so that no division by zero reaches the solution.
void check_grid(RunState& rs) {
    // The downstream dispersive flux is turned into a gradient through the
    // dispersion of the last segment, which must then not be zero.
    if (rs.DSBOUND != 0.0 && rs.disp(rs.NSEG) == 0.0) {
        static const fortio::Layout L(
            "(//,2X,'Error: A downstream boundary condition other than zero',/,"
            "2X,'needs a dispersion coefficient above zero in the last reach.',//,"
            "2X,'Downstream Boundary Condition {DSBOUND} : ',1PE16.8,/,"
            "2X,'Dispersion Coeff. of the Last Segment   : ',1PE16.8,//)");
        fatal_input(rs, fortio::format(L, rs.DSBOUND, rs.disp(rs.NSEG)));
    }
}

using blocks::BLOCK;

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

void init(RunState& rs) {
    for (auto* v : {&rs.lambda, &rs.lambda2, &rs.lamhat, &rs.lamhat2, &rs.rholam, &rs.kd,
                    &rs.csback})
        v->fill(0.0);
}

RunType settype(int IDECAY, int ISORB, double TSTEP) {
    if (TSTEP < 1e-10) return RunType::SteadyState;
    if (IDECAY == 0 && ISORB == 0) return RunType::Conservative;
    return RunType::Reactive;
}

void preproc(RunState& rs, int last) {
    check_grid(rs);
    if (rs.RUNTYPE != RunType::SteadyState) rs.DTINV = 1.0 / (3600.0 * rs.TSTEP);

    rs.ustime(rs.NBOUND + 1) = NEVER;
    rs.JBOUND = 1;
    if (rs.IBOUND == 1 || rs.IBOUND == 2) rs.TBCNEXT = rs.ustime(2);
    if (rs.IBOUND == 3) rs.TBCNEXT = rs.TIME;
    rs.TQNEXT = (rs.QSTEP != 0.0) ? rs.TIME + rs.QSTEP : NEVER;

    preproc1(rs, last);
    if (rs.RUNTYPE != RunType::SteadyState) {
        preproc2(rs, last);
        preproc3(rs, last, rs.bterms, rs.gamma, rs.qlatin, rs.clatin, rs.area);
    }
    setstop(rs);
}

void preproc1(RunState& rs, int last) {
    const int N = last;
    const auto &deltax = rs.deltax, &disp = rs.disp;
    auto &dface = rs.dface, &hplusf = rs.hplusf, &hplusb = rs.hplusb, &hmultf = rs.hmultf;
    auto &hmultb = rs.hmultb, &hdiv = rs.hdiv, &hdivf = rs.hdivf, &hadv = rs.hadv;

    // E1
    for (int i = 1; i <= N - 1; ++i)
        dface(i) = eq::face_dispersion(deltax(i), deltax(i + 1), disp(i), disp(i + 1));
    dface(N) = disp(N);

    // E2, E3
    hplusf(1) = deltax(1) + deltax(2);
    hmultf(1) = deltax(1) * hplusf(1);
    hdiv(1) = deltax(1) / hplusf(1);
    hdivf(1) = deltax(2) / hplusf(1);
    for (int i = 2; i <= N - 1; ++i) {
        const eq::Spans h = eq::spans(deltax(i - 1), deltax(i), deltax(i + 1));
        hplusf(i) = h.hplusf;
        hplusb(i) = h.hplusb;
        hmultf(i) = h.hmultf;
        hmultb(i) = h.hmultb;
        hdiv(i) = deltax(i) / hplusf(i);
        hdivf(i) = deltax(i + 1) / hplusf(i);
        hadv(i) = eq::advection_weight(deltax(i - 1), deltax(i), hdivf(i), hplusb(i));
    }
    hplusb(N) = deltax(N) + deltax(N - 1);
    hmultb(N) = deltax(N) * hplusb(N);
}

void preproc2(RunState& rs, int last) {
    const double DTINV = rs.DTINV;
    const int K = rs.NSOLUTE;
    for (int j = 1; j <= K; ++j) {
        for (int i = 1; i <= last; ++i) {
            const eq::ReactionFactors f =
                eq::reaction_factors(DTINV, rs.lambda2(i, j), rs.lamhat(i, j), rs.lamhat2(i, j),
                                     rs.rholam(i, j), rs.csback(i, j));  // E4
            rs.lam2dt(i, j) = f.lam2dt;
            rs.lhatdt(i, j) = f.lhatdt;
            rs.lhat2dt(i, j) = f.lhat2dt;
            rs.sgroup(i, j) = f.sgroup;
            rs.sgroup2(i, j) = f.sgroup2;
        }
    }
    reaction_runs(rs, last);
}

void preproc3(RunState& rs, int last, const Array2<double>& btermsn, const Array1<double>& gamman,
              const Array1<double>& qlatinn, const Array2<double>& clatinn,
              const Array1<double>& arean) {
    if (rs.plain) return plain::preproc3(rs, *rs.plain, last, btermsn, gamman, qlatinn, clatinn, arean);
    using namespace stepterms;
    rs.levelsaved = false;
    // Records written whole and larger than the caches keep go straight to
    // memory.
    const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(last) * sizeof(double) *
                                 (fwdlen(rs.NSOLUTE) + bwdlen(rs.NSOLUTE) + oldlen(rs.NSOLUTE));
    const bool stream = rs.NSOLUTE <= 3 && bytes > STREAM_BYTES;
    with_lanes(rs, [&](auto lanes, auto react, int j0) {
        const Level old{btermsn, gamman, qlatinn, clatinn, arean};
        if (stream)
            coefficients<lanes(), react(), StreamStore>(rs, last, old, j0);
        else
            coefficients<lanes(), react(), CachedStore>(rs, last, old, j0);
    });
    if (stream) StreamStore::fence();
    boundary_weights(rs, last, arean);
}

void setstop(RunState& rs) {
    if (rs.IBOUND == 3 && rs.TQNEXT < rs.TBCNEXT) rs.TBCNEXT = rs.TQNEXT;
    if (std::fabs(rs.TQNEXT - rs.TBCNEXT) < 1e-7) {
        rs.TNEXT = rs.TQNEXT;
        rs.NEXTCHANGE = Change::Both;
    } else if (rs.TQNEXT < rs.TBCNEXT) {
        rs.TNEXT = rs.TQNEXT;
        rs.NEXTCHANGE = Change::QChange;
    } else {
        rs.TNEXT = rs.TBCNEXT;
        rs.NEXTCHANGE = Change::BCondition;
    }
}
