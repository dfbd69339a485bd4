// Advance of a dynamic run: Crank-Nicolson steps with the stored factors.
#include "solver/timestep.hpp"

#include <cmath>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "solver/changes.hpp"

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

// Right-hand side of solute j shared by conser and react, into rs.work.d;
// the old main-channel concentrations are kept in rs.work.oldconc.
void assemble(RunState& rs, int N, int j, double usnew) {
    const auto& deltax = rs.deltax;
    const auto& q = rs.q;
    const auto& area = rs.area;
    const auto& aface = rs.aface;
    const auto& dface = rs.dface;
    const auto& arean = rs.arean;
    const auto& an = rs.an;
    const auto& cn = rs.cn;
    const auto& bn = rs.bn;
    const auto& tgroup = rs.tgroup;
    const auto& igroup = rs.igroup;
    const auto& conc = rs.conc;
    const auto& conc2 = rs.conc2;
    const double qendn1 = rs.qendn[0], qendn2 = rs.qendn[1];
    const double afaceendn1 = rs.afaceendn[0], afaceendn2 = rs.afaceendn[1];
    const double uscurrent = rs.uscurrent(j);
    const double DSBOUND = rs.DSBOUND;
    auto& d = rs.work.d;
    auto& oldconc = rs.work.oldconc;

    for (int i = 1; i <= N; ++i) oldconc(i) = conc(i, j);

    d(1) = (usnew * aface(1) / area(1) + uscurrent * afaceendn1 / arean(1)) * dface(1) /
               (deltax(1) * deltax(1)) +
           0.5 * (usnew * q(1) / (deltax(1) * area(1)) +
                  uscurrent * qendn1 / (deltax(1) * arean(1))) +
           igroup(1, j) + conc2(1, j) * tgroup(1, j) + conc(1, j) * bn(1, j) -
           conc(2, j) * cn(1);
    for (int i = 2; i <= N - 1; ++i)
        d(i) = igroup(i, j) + conc2(i, j) * tgroup(i, j) + conc(i, j) * bn(i, j) -
               conc(i - 1, j) * an(i) - conc(i + 1, j) * cn(i);
    // The DSBOUND terms are skipped when it is 0, so that a last reach
    // without dispersion gives no 0/0.
    double dsterms = 0.0;
    if (DSBOUND != 0.0)
        dsterms = 0.5 * DSBOUND / deltax(N) * (afaceendn2 / arean(N) + aface(N) / area(N)) -
                  0.25 * DSBOUND / dface(N) * (q(N) / area(N) + qendn2 / arean(N));
    d(N) = dsterms + igroup(N, j) + conc2(N, j) * tgroup(N, j) + conc(N, j) * bn(N, j) -
           conc(N - 1, j) * an(N);
}

}  // namespace

void dynamic(RunState& rs, int last) {
    const bool conservative = rs.RUNTYPE == "Conservative";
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
    const int N = last;
    const auto& gamma = rs.gamma;
    const auto& gamman = rs.gamman;
    const auto& oldconc = rs.work.oldconc;
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        const double usnew = rs.usconc(rs.JBOUND, j);
        assemble(rs, N, j, usnew);
        substit(rs, j, N);
        for (int i = 1; i <= N; ++i)
            rs.conc2(i, j) = (rs.conc(i, j) * gamma(i) + oldconc(i) * gamman(i) +
                              rs.conc2(i, j) * (2.0 - gamman(i))) /
                             rs.twoplus(i, j);
        rs.uscurrent(j) = usnew;
    }
}

void react(RunState& rs, int last) {
    const int N = last;
    const auto& alpha = rs.alpha;
    const auto& gamma = rs.gamma;
    const auto& gamman = rs.gamman;
    const auto& oldconc = rs.work.oldconc;
    auto& d = rs.work.d;
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        const double usnew = rs.usconc(rs.JBOUND, j);
        assemble(rs, N, j, usnew);
        for (int i = 1; i <= N; ++i)
            d(i) += 2.0 * rs.sorb(i, j) * rs.sgroup(i, j) +
                    alpha(i) * rs.sgroup2(i, j) / rs.twoplus(i, j);
        substit(rs, j, N);
        for (int i = 1; i <= N; ++i) {
            rs.conc2(i, j) = (2.0 * rs.sgroup2(i, j) + rs.conc(i, j) * gamma(i) +
                              oldconc(i) * gamman(i) +
                              rs.conc2(i, j) * (2.0 - gamman(i) - rs.lam2dt(i, j) -
                                                rs.lhat2dt(i, j))) /
                             rs.twoplus(i, j);
            rs.sorb(i, j) = ((oldconc(i) + rs.conc(i, j)) * rs.lhatdt(i, j) * rs.kd(i, j) +
                             rs.sorb(i, j) * (2.0 - rs.lhatdt(i, j))) /
                            (2.0 + rs.lhatdt(i, j));
        }
        rs.uscurrent(j) = usnew;
    }
}

void substit(RunState& rs, int j, int last) {
    const int N = last;
    const auto& awork = rs.awork;
    const auto& bwork = rs.bwork;
    const auto& c = rs.c;
    auto& d = rs.work.d;
    auto& conc = rs.conc;
    for (int i = 2; i <= N; ++i) d(i) = d(i) - d(i - 1) * awork(i, j);
    conc(N, j) = d(N) / bwork(N, j);
    for (int i = N - 1; i >= 1; --i) conc(i, j) = (d(i) - conc(i + 1, j) * c(i)) / bwork(i, j);
}

void saven(RunState& rs, int last) {
    const int N = last;
    const double DTINV = rs.DTINV;
    const auto& alpha = rs.alpha;
    for (int i = 1; i <= N; ++i) {
        rs.an(i) = rs.a(i);
        rs.arean(i) = rs.area(i);
        rs.cn(i) = rs.c(i);
        rs.gamman(i) = rs.gamma(i);
        rs.qlatinn(i) = rs.qlatin(i);
    }
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        for (int i = 1; i <= N; ++i) {
            rs.btermsn(i, j) = rs.bterms(i, j);
            rs.clatinn(i, j) = rs.clatin(i, j);
            rs.bn(i, j) = -0.5 * alpha(i) * (1.0 - rs.gamman(i) / rs.twoplus(i, j)) +
                          (DTINV - rs.btermsn(i, j));
            rs.tgroup(i, j) = (4.0 + rs.gamma(i) - rs.gamman(i)) * 0.5 * alpha(i) /
                              rs.twoplus(i, j);
            rs.igroup(i, j) = 0.5 * (rs.clatin(i, j) * rs.qlatin(i) / rs.area(i) +
                                     rs.clatinn(i, j) * rs.qlatinn(i) / rs.arean(i));
        }
    }
    rs.qendn = {rs.q(1), rs.q(N)};
    rs.afaceendn = {rs.aface(1), rs.aface(N)};
}
