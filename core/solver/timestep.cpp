// Advance of a dynamic run: Crank-Nicolson steps with the stored factors.
#include "solver/timestep.hpp"

#include <cmath>
#include <type_traits>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "solver/changes.hpp"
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
// sweeps over the segments:
//
// forward, row i: the right-hand side from the old level,
//     d(i) = igroup + tgroup·conc2 + bn·conc − an·conc(i−1) − cn·conc(i+1)
//            [+ 2·sgroup·sorb + alpha·sgroup2/twoplus]
//   (the boundary rows add their inflow and DSBOUND terms), eliminated at
//   once into g(i), which takes the place of conc(i); the storage zone and
//   the sorbed phase take their old-level parts,
//     conc2 ← (2·sgroup2 + gamman·conc + (2 − gamman − lam2dt − lhat2dt)·conc2) / twoplus
//     sorb  ← ((2 − lhatdt)·sorb + lhatdt·kd·conc) / (2 + lhatdt);
// backward, row i: the new main-channel concentration from g(i), and the
// new-level parts of the two updates,
//     conc2 += gamma/twoplus·conc,  sorb += lhatdt·kd/(2 + lhatdt)·conc.
template <int K, bool Reactive, int NSOLUTE>
void advance(RunState& rs, int N, int j0) {
    using namespace stepterms;
    constexpr int NOLD = Reactive ? OLD_REACTIVE : OLD_CONSERVATIVE;
    constexpr int NNEW = Reactive ? NEW_REACTIVE : NEW_CONSERVATIVE;
    // the solutes side by side in the records: a constant when known
    const int nsolute = NSOLUTE ? NSOLUTE : rs.NSOLUTE;
    double usterms[K];
    for (int j = 0; j < K; ++j) {
        const int s = j0 + j + 1;
        const double usnew = rs.usconc(rs.JBOUND, s);
        usterms[j] = 0.5 * (usnew * rs.usweight + rs.uscurrent(s) * rs.usweightn);
        rs.uscurrent(s) = usnew;
    }
    // Every (segment, solute) array has the same column length, so that one
    // index per solute serves them all (few registers for many arrays).
    const std::ptrdiff_t ld = rs.conc.ld();
    double* __restrict conc = rs.conc.column(j0 + 1);
    double* __restrict conc2 = rs.conc2.column(j0 + 1);
    double* __restrict sorb = rs.sorb.column(j0 + 1);
    const double* __restrict bn = rs.bn.column(j0 + 1);
    const double* __restrict tgroup = rs.tgroup.column(j0 + 1);
    const double* __restrict sgroup = rs.sgroup.column(j0 + 1);
    const double* __restrict m = rs.awork.column(j0 + 1);
    const double* __restrict an = rs.an.data();
    const double* __restrict cn = rs.cn.data();
    const double* __restrict c = rs.c.data();
    const double* __restrict old = rs.oldterms.data() + j0;
    const double* __restrict cur = rs.newterms.data() + j0;
    const double* __restrict sorbrec = rs.sorbterms.data() + j0;
    // x(i, j): segment i, solute j0 + j + 1, of a (segment, solute) array
    auto at = [ld](auto* x, int i, int j) -> auto& { return x[j * ld + (i - 1)]; };
    auto oldterm = [&](int i, Old t, int j) {
        return old[(i - 1) * NOLD * nsolute + t * nsolute + j];
    };
    auto newterm = [&](int i, New t, int j) {
        return cur[(i - 1) * NNEW * nsolute + t * nsolute + j];
    };
    auto sorbterm = [&](int i, Sorb t, int j) {
        return sorbrec[(i - 1) * NSORB * nsolute + t * nsolute + j];
    };

    double conc_prev[K] = {}, g[K] = {};
    // Row i with the old concentrations of its neighbours; `boundary` is the
    // inflow or outflow term of the first and last rows, none (nullptr) for
    // the others.
    auto forward_row = [&](int i, int j, double conc_next, auto boundary) {
        const double conc_i = at(conc, i, j), conc2_i = at(conc2, i, j);
        double d = oldterm(i, SRC, j) + at(tgroup, i, j) * conc2_i + at(bn, i, j) * conc_i -
                   an[i - 1] * conc_prev[j] - cn[i - 1] * conc_next;
        if constexpr (!std::is_null_pointer_v<decltype(boundary)>) d += boundary;
        double conc2_old = oldterm(i, COLD, j) * conc_i + oldterm(i, CKEEP, j) * conc2_i;
        if constexpr (Reactive) {
            const double sorb_i = at(sorb, i, j);
            d += 2.0 * at(sgroup, i, j) * sorb_i;
            conc2_old += oldterm(i, CSRC, j);
            at(sorb, i, j) = sorbterm(i, SORBKEEP, j) * sorb_i + sorbterm(i, KSORB, j) * conc_i;
        }
        g[j] = i == 1 ? d : tridiag::eliminate(d, at(m, i, j), g[j]);
        at(conc2, i, j) = conc2_old;
        conc_prev[j] = conc_i;
        at(conc, i, j) = g[j];
    };
    for (int j = 0; j < K; ++j) forward_row(1, j, at(conc, 2, j), usterms[j]);
    for (int i = 2; i <= N - 1; ++i)
        for (int j = 0; j < K; ++j) forward_row(i, j, at(conc, i + 1, j), nullptr);
    for (int j = 0; j < K; ++j) forward_row(N, j, 0.0, rs.dsterms);

    double x[K] = {};  // conc(i+1) of the new level; c(N) is 0
    for (int i = N; i >= 1; --i) {
        for (int j = 0; j < K; ++j) {
            x[j] = tridiag::substitute(at(conc, i, j), c[i - 1], x[j], newterm(i, R, j));
            at(conc2, i, j) += newterm(i, CNEW, j) * x[j];
            if constexpr (Reactive) at(sorb, i, j) += newterm(i, KSORBNEW, j) * x[j];
            at(conc, i, j) = x[j];
        }
    }
}

template <bool Reactive>
void advance(RunState& rs, int last) {
    stepterms::for_groups(rs.NSOLUTE, [&](auto lanes, int j0) {
        constexpr int L = lanes();
        if (rs.NSOLUTE == L)
            advance<L, Reactive, L>(rs, last, j0);  // one group: all solutes
        else
            advance<L, Reactive, 0>(rs, last, j0);
    });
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

void conser(RunState& rs, int last) { advance<false>(rs, last); }

void react(RunState& rs, int last) { advance<true>(rs, last); }

void substit(RunState& rs, int j, int last) {
    using namespace stepterms;
    const auto r = term(rs.newterms, nnew(rs), rs.NSOLUTE, R, j);
    tridiag::solve(last, view(rs.awork, j), r, view(rs.c), view(rs.work.d), view(rs.conc, j));
}

void saven(RunState& rs, int last) {
    // Between flow changes the level saved last is still the current one.
    if (rs.levelsaved) return;
    rs.qendn = {rs.q(1), rs.q(last)};
    rs.afaceendn = {rs.aface(1), rs.aface(last)};
    const Level saved{rs.btermsn, rs.gamman, rs.qlatinn, rs.clatinn, rs.arean};
    // one pass per group of solutes: each row saved, then its old-level terms
    // built from it
    with_lanes(rs, [&](auto lanes, auto react, int j0) {
        constexpr int L = lanes();
        const int stride =
            (react() ? stepterms::OLD_REACTIVE : stepterms::OLD_CONSERVATIVE) * rs.NSOLUTE;
        double* rec = rs.oldterms.data();
        for (int i = 1; i <= last; ++i, rec += stride) {
            if (j0 == 0) {
                rs.an(i) = rs.a(i);
                rs.arean(i) = rs.area(i);
                rs.cn(i) = rs.c(i);
                rs.gamman(i) = rs.gamma(i);
                rs.qlatinn(i) = rs.qlatin(i);
            }
            for (int j = j0 + 1; j <= j0 + L; ++j) {
                rs.btermsn(i, j) = rs.bterms(i, j);
                rs.clatinn(i, j) = rs.clatin(i, j);
            }
            oldlevel_row<L, react()>(rs, i, saved, rec, j0);
        }
    });
    boundary_weights(rs, last, rs.arean);
    rs.levelsaved = true;
}
