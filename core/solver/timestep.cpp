// Advance of a dynamic run: Crank-Nicolson steps with the stored factors.
#include "solver/timestep.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "solver/changes.hpp"
#include "solver/equations.hpp"
#include "solver/plain_step.hpp"
#include "solver/terms.hpp"
#include "solver/tridiag.hpp"

namespace {

// Parsed when the program starts, not at the first warning, so that the
// time loop allocates nothing.
const fortio::Layout MISALIGNED(
    "(/,10X,'WARNING:'                                                  "
    "/,10X,'Your request to change the boundary condition or ',        "
    "/,10X,'the flow variables at ',1PE11.5,' hours can not',          "
    "/,10X,'be met because it is not aligned with the time ',          "
    "/,10X,'step.  The requested change is effective at ',             "
    "1PE11.5,' hours.')");

// A change due inside a step is applied at the step's start, and the user is told.
void warn_misaligned(RunState& rs) {
    fortio::write(rs.units.echo, MISALIGNED, rs.TNEXT, rs.TIME - rs.TSTEP);
}

// One step for K solutes side by side (from j0 + 1 on; NSOLUTE of them in the
// records, 0 when not known here), so that their recurrences overlap. Two
// sweeps over the segments, stretch by stretch (the stretch terms read once
// for each):
//
// forward, row i: the right-hand side from the old level,
//     d(i) = igroup + tgroup·conc2 + bn·conc − an·conc(i−1) − cn·conc(i+1)
//            [+ 2·sgroup·sorb + alpha·sgroup2/twoplus]
//   (the boundary rows add their inflow and DSBOUND terms), eliminated at
//   once into g(i); the old concentrations stay in place;
// backward, row i: the new main-channel concentration from g(i), then the
// storage zone and the sorbed phase from both levels,
//     conc2 = (2·sgroup2 + gamman·conc_old + (2 − gamman − lam2dt − lhat2dt)·conc2
//              + gamma·conc) / twoplus
//     sorb  = ((2 − lhatdt)·sorb + lhatdt·kd·(conc_old + conc)) / (2 + lhatdt).
// `Saved`: the old level is the current one (saven ran after the last change
// of the coefficients), so that gamman/twoplus is gamma/twoplus (COLD is
// CNEW); otherwise COLD comes from the old-level records. `PerSegment`: every
// segment is a stretch of its own (stretch i is segment i), and the
// sorbed-phase terms are those of its run of equal reaction factors.
template <int K, bool Reactive, int NSOLUTE, bool Saved, bool PerSegment>
void advance(RunState& rs, int N, int j0) {
    using namespace stepterms;
    // the solutes side by side in the records: a constant when known
    const int nsolute = NSOLUTE ? NSOLUTE : rs.NSOLUTE;
    const int FL = fwdlen(nsolute), FSL = fwdstretchlen(Reactive, nsolute, PerSegment);
    const int BL = bwdlen(nsolute), BSL = bwdstretchlen(Reactive, nsolute, PerSegment);
    const int OL = oldlen(nsolute);
    double usterms[K];
    for (int j = 0; j < K; ++j) {
        const int s = j0 + j + 1;
        const double usnew = rs.usconc(rs.JBOUND, s);
        usterms[j] = eq::usterm(usnew, rs.usweight, rs.uscurrent(s), rs.usweightn);  // E19
        rs.uscurrent(s) = usnew;
    }
    // Every (segment, solute) array has the same column length, so that one
    // index per solute serves them all (few registers for many arrays).
    const std::ptrdiff_t ld = rs.conc.ld();
    double* __restrict conc = rs.conc.column(j0 + 1);
    double* __restrict conc2 = rs.conc2.column(j0 + 1);
    double* __restrict sorb = rs.sorb.column(j0 + 1);
    double* __restrict g = rs.work.g.data() + j0;
    const double* __restrict c = rs.c.data();
    const double* __restrict fwdrec = fwdterms(rs);
    const double* __restrict fwdstrec = fwdstretchterms(rs);
    const double* __restrict bwdrec = bwdterms(rs);
    const double* __restrict bwdstrec = bwdstretchterms(rs);
    const double* __restrict oldrec = oldterms(rs);
    const double* __restrict diagrec = diagterms(rs);
    const double* __restrict fwdsorbrec = fwdsorbedterms(rs);
    const double* __restrict bwdsorbrec = bwdsorbedterms(rs);
    const int* __restrict runend = rs.reactend.data() - 1;
    const int* __restrict first = rs.stretchfirst.data() - 1;
    const int nstretch = rs.nstretch;
    // x(i, j): segment i, solute j0 + j + 1, of a (segment, solute) array
    auto at = [ld](auto* x, int i, int j) -> auto& { return x[j * ld + (i - 1)]; };
    auto fterm = [&](int i, Fwd t, int j) { return fwdrec[(i - 1) * FL + t * nsolute + j0 + j]; };
    auto bterm = [&](int i, Bwd t, int j) { return bwdrec[(i - 1) * BL + t * nsolute + j0 + j]; };
    auto oterm = [&](int i, Old t, int j) { return oldrec[(i - 1) * OL + t * nsolute + j0 + j]; };
    auto gat = [&](int i, int j) -> double& { return g[(i - 1) * nsolute + j]; };
    // The stretch terms of stretch r, t[term][j] for solute j0 + j + 1, from
    // its forward or backward record; where every segment is a stretch, the
    // sorbed-phase ones from the sorbed records of run q.
    constexpr int FS = fwdstretchlen(Reactive, 1, PerSegment);
    constexpr int BS = bwdstretchlen(Reactive, 1, PerSegment);
    using FwdTerms = std::array<std::array<double, K>, FS>;
    using BwdTerms = std::array<std::array<double, K>, BS>;
    using FwdSorbed = std::array<std::array<double, K>, fwdsorbedlen(1)>;
    using BwdSorbed = std::array<std::array<double, K>, bwdsorbedlen(1)>;
    auto record_terms = [&](auto& t, const double* rec, int len, int r) {
        const double* p = rec + static_cast<std::ptrdiff_t>(r - 1) * len + j0;
        for (std::size_t u = 0; u < t.size(); ++u)
            for (int j = 0; j < K; ++j) t[u][j] = p[static_cast<int>(u) * nsolute + j];
    };
    auto fwd_stretch = [&](int r) {
        FwdTerms t;
        record_terms(t, fwdstrec, FSL, r);
        return t;
    };
    auto bwd_stretch = [&](int r) {
        BwdTerms t;
        record_terms(t, bwdstrec, BSL, r);
        return t;
    };
    auto fwd_sorbed = [&](int q) {
        FwdSorbed t{};
        if constexpr (PerSegment && Reactive) record_terms(t, fwdsorbrec, fwdsorbedlen(nsolute), q);
        return t;
    };
    auto bwd_sorbed = [&](int q) {
        BwdSorbed t{};
        if constexpr (PerSegment && Reactive) record_terms(t, bwdsorbrec, bwdsorbedlen(nsolute), q);
        return t;
    };
    // sorbed-phase term `term` of a stretch: from its own record t, or from
    // the run's (`sorbed`)
    auto sorbed_term = [&](const auto& t, const auto& sorbed, auto term, int j) {
        if constexpr (PerSegment)
            return sorbed[sorbedterm(term)][j];
        else
            return t[term][j];
    };

    double conc_prev[K] = {}, gprev[K] = {};
    // Row i with the old concentrations of its neighbours and the terms of its
    // stretch; `boundary` is the inflow or outflow term of the first and last
    // rows, none (nullptr) for the others.
    auto forward_row = [&](int i, int j, double conc_next, const FwdTerms& t,
                           const FwdSorbed& sorbed, auto boundary) {
        const double an = diagrec[2 * (i - 1)], cn = diagrec[2 * (i - 1) + 1];
        const double conc_i = at(conc, i, j);
        double d = eq::rhs(t[SRC][j], t[TGROUP][j], at(conc2, i, j), fterm(i, BN, j), conc_i, an,
                           conc_prev[j], cn, conc_next);  // E18
        if constexpr (!std::is_null_pointer_v<decltype(boundary)>) d += boundary;
        if constexpr (Reactive) d += sorbed_term(t, sorbed, SG, j) * at(sorb, i, j);
        gprev[j] = i == 1 ? d : tridiag::eliminate(d, fterm(i, M, j), gprev[j]);
        gat(i, j) = gprev[j];
        conc_prev[j] = conc_i;
    };
    FwdTerms ft = fwd_stretch(1);
    FwdSorbed fs = fwd_sorbed(1);
    for (int j = 0; j < K; ++j) forward_row(1, j, at(conc, 2, j), ft, fs, usterms[j]);
    if constexpr (PerSegment) {
        // a stretch for each segment: its terms row by row, the sorbed-phase
        // ones run by run
        int q = 1, qlast = runend[1];
        auto next_run = [&](int i) {
            if (!Reactive || i <= qlast) return;
            fs = fwd_sorbed(++q);
            qlast = runend[i];
        };
        for (int i = 2; i <= N - 1; ++i) {
            next_run(i);
            ft = fwd_stretch(i);
            for (int j = 0; j < K; ++j) forward_row(i, j, at(conc, i + 1, j), ft, fs, nullptr);
        }
        next_run(N);
        ft = fwd_stretch(N);
    } else {
        for (int r = 1; r <= nstretch; ++r) {
            if (r > 1) ft = fwd_stretch(r);
            const int i1 = std::min(first[r + 1] - 1, N - 1);
            for (int i = std::max(first[r], 2); i <= i1; ++i)
                for (int j = 0; j < K; ++j)
                    forward_row(i, j, at(conc, i + 1, j), ft, fs, nullptr);
        }
    }
    for (int j = 0; j < K; ++j) forward_row(N, j, 0.0, ft, fs, rs.dsterms);

    double x[K] = {};  // conc(i+1) of the new level; c(N) is 0
    auto backward_row = [&](int i, int j, const BwdTerms& t, const BwdSorbed& sorbed) {
        const double conc_old = at(conc, i, j);
        x[j] = tridiag::substitute(gat(i, j), c[i - 1], x[j], bterm(i, R, j));
        const double cnew = t[CNEW][j], cold = Saved ? cnew : oterm(i, COLD, j);
        double csrc = 0.0;
        if constexpr (Reactive) {
            csrc = t[CSRC][j];
            at(sorb, i, j) = eq::sorbed(sorbed_term(t, sorbed, SORBKEEP, j), at(sorb, i, j),
                                        sorbed_term(t, sorbed, KSORB, j), conc_old, x[j]);  // E12
        }
        at(conc2, i, j) = eq::storage_zone<Reactive>(cold, conc_old, t[CKEEP][j], at(conc2, i, j),
                                                     csrc, cnew, x[j]);  // E11
        at(conc, i, j) = x[j];
    };
    if constexpr (PerSegment) {
        // the runs from the last: a segment that ends one begins the next
        int q = rs.nsorbed;
        BwdSorbed bs = bwd_sorbed(q);
        for (int i = N; i >= 1; --i) {
            if (Reactive && i < N && runend[i] == i) bs = bwd_sorbed(--q);
            const BwdTerms bt = bwd_stretch(i);
            for (int j = 0; j < K; ++j) backward_row(i, j, bt, bs);
        }
    } else {
        const BwdSorbed none{};
        for (int r = nstretch; r >= 1; --r) {
            const BwdTerms bt = bwd_stretch(r);
            for (int i = first[r + 1] - 1; i >= first[r]; --i)
                for (int j = 0; j < K; ++j) backward_row(i, j, bt, none);
        }
    }
}

template <bool Reactive, bool Saved>
void advance(RunState& rs, int last) {
    stepterms::for_groups(rs.NSOLUTE, [&](auto lanes, int j0) {
        constexpr int L = lanes();
        if (rs.NSOLUTE != L)
            advance<L, Reactive, 0, Saved, true>(rs, last, j0);  // several groups
        else if (rs.persegment)
            advance<L, Reactive, L, Saved, true>(rs, last, j0);  // one group: all solutes
        else
            advance<L, Reactive, L, Saved, false>(rs, last, j0);
    });
}

template <bool Reactive>
void advance(RunState& rs, int last) {
    if (rs.levelsaved)
        advance<Reactive, true>(rs, last);
    else
        advance<Reactive, false>(rs, last);
}

}  // namespace

void dynamic(RunState& rs, int last) {
    const bool conservative = rs.RUNTYPE == RunType::Conservative;
    for (int k = 1; k <= rs.NSTEP; ++k) {
        rs.TIME = rs.TIME + rs.TSTEP;
        while (rs.TIME > rs.TNEXT + 1e-7) {
            if (std::fabs(rs.TNEXT - (rs.TIME - rs.TSTEP)) > 1e-5) warn_misaligned(rs);
            update(rs, rs.TIME, last);
        }
        if (conservative)
            conser(rs, last);
        else
            react(rs, last);
        if (rs.QSTEP != 0.0) saven(rs, last);
    }
}

void conser(RunState& rs, int last) {
    if (rs.plain)
        plain::conser(rs, *rs.plain, last);
    else
        advance<false>(rs, last);
}

void react(RunState& rs, int last) {
    if (rs.plain)
        plain::react(rs, *rs.plain, last);
    else
        advance<true>(rs, last);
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
    if (rs.plain) return plain::saven(rs, *rs.plain, last);
    // Between flow changes the level saved last is still the current one.
    if (rs.levelsaved) return;
    rs.qendn = {rs.q(1), rs.q(last)};
    rs.afaceendn = {rs.aface(1), rs.aface(last)};
    with_lanes(rs, [&](auto lanes, auto react, int j0) { save_level<lanes(), react()>(rs, last, j0); });
    boundary_weights(rs, last, rs.arean);
    rs.levelsaved = true;
}
