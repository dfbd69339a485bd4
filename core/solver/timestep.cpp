// Advance of a dynamic run: Crank-Nicolson steps with the stored factors.
#include "solver/timestep.hpp"

#include <cmath>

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

// One step for the K solutes of a run side by side, so that their
// recurrences overlap. Two sweeps over the segments:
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
template <int K, bool Reactive>
void advance(RunState& rs, int N) {
    using namespace stepterms;
    constexpr int NOLD = Reactive ? OLD_REACTIVE : OLD_CONSERVATIVE;
    constexpr int NNEW = Reactive ? NEW_REACTIVE : NEW_CONSERVATIVE;
    const auto an = view(rs.an), cn = view(rs.cn), c = view(rs.c);
    View1<double> conc[K], conc2[K], sorb[K];
    View1<const double> bn[K], tgroup[K], sgroup[K], m[K];
    double usterms[K];
    for (int j = 0; j < K; ++j) {
        conc[j] = view(rs.conc, j + 1);
        conc2[j] = view(rs.conc2, j + 1);
        sorb[j] = view(rs.sorb, j + 1);
        bn[j] = view(rs.bn, j + 1);
        tgroup[j] = view(rs.tgroup, j + 1);
        sgroup[j] = view(rs.sgroup, j + 1);
        m[j] = view(rs.awork, j + 1);
        const double usnew = rs.usconc(rs.JBOUND, j + 1);
        usterms[j] = 0.5 * (usnew * rs.usweight + rs.uscurrent(j + 1) * rs.usweightn);
        rs.uscurrent(j + 1) = usnew;
    }
    const double* old = rs.oldterms.data();
    const double* cur = rs.newterms.data();
    auto oldterm = [&](int i, Old t, int j) { return old[(i - 1) * NOLD * K + t * K + j]; };
    auto newterm = [&](int i, New t, int j) { return cur[(i - 1) * NNEW * K + t * K + j]; };

    double conc_prev[K] = {}, g[K] = {};
    // Row i with the old concentrations of its neighbours; `boundary` is the
    // inflow or outflow term of the first and last rows.
    auto forward_row = [&](int i, int j, double conc_next, double boundary) {
        const double conc_i = conc[j](i), conc2_i = conc2[j](i);
        double d = oldterm(i, SRC, j) + tgroup[j](i) * conc2_i + bn[j](i) * conc_i -
                   an(i) * conc_prev[j] - cn(i) * conc_next + boundary;
        double conc2_old = oldterm(i, COLD, j) * conc_i + oldterm(i, CKEEP, j) * conc2_i;
        if constexpr (Reactive) {
            const double sorb_i = sorb[j](i);
            d += 2.0 * sgroup[j](i) * sorb_i;
            conc2_old += oldterm(i, CSRC, j);
            sorb[j](i) = oldterm(i, SORBKEEP, j) * sorb_i + oldterm(i, KSORB, j) * conc_i;
        }
        g[j] = i == 1 ? d : tridiag::eliminate(d, m[j](i), g[j]);
        conc2[j](i) = conc2_old;
        conc_prev[j] = conc_i;
        conc[j](i) = g[j];
    };
    for (int j = 0; j < K; ++j) forward_row(1, j, conc[j](2), usterms[j]);
    for (int i = 2; i <= N - 1; ++i)
        for (int j = 0; j < K; ++j) forward_row(i, j, conc[j](i + 1), 0.0);
    for (int j = 0; j < K; ++j) forward_row(N, j, 0.0, rs.dsterms);

    double x[K] = {};  // conc(i+1) of the new level; c(N) is 0
    for (int i = N; i >= 1; --i) {
        for (int j = 0; j < K; ++j) {
            x[j] = tridiag::substitute(conc[j](i), c(i), x[j], newterm(i, R, j));
            conc2[j](i) += newterm(i, CNEW, j) * x[j];
            if constexpr (Reactive) sorb[j](i) += newterm(i, KSORBNEW, j) * x[j];
            conc[j](i) = x[j];
        }
    }
}

template <bool Reactive>
void advance(RunState& rs, int last) {
    stepterms::with_solutes(rs.NSOLUTE, [&](auto lanes) { advance<lanes(), Reactive>(rs, last); });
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
    for (int i = 1; i <= last; ++i) {
        rs.an(i) = rs.a(i);
        rs.arean(i) = rs.area(i);
        rs.cn(i) = rs.c(i);
        rs.gamman(i) = rs.gamma(i);
        rs.qlatinn(i) = rs.qlatin(i);
    }
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        for (int i = 1; i <= last; ++i) {
            rs.btermsn(i, j) = rs.bterms(i, j);
            rs.clatinn(i, j) = rs.clatin(i, j);
        }
    }
    rs.qendn = {rs.q(1), rs.q(last)};
    rs.afaceendn = {rs.aface(1), rs.aface(last)};
    oldlevel(rs, last, {rs.btermsn, rs.gamman, rs.qlatinn, rs.clatinn, rs.arean});
    rs.levelsaved = true;
}
