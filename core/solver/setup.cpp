// Grid factors, reaction factors, the coefficients of the difference
// equations with their factorisation, and the change schedule.
#include "solver/setup.hpp"

#include <cmath>
#include <sstream>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"
#include "solver/equations.hpp"
#include "solver/kernel/kernel.hpp"
#include "solver/plain_step.hpp"

namespace {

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
        // The values follow the order of the two number fields in the layout.
        fatal_input(rs, fortio::format(L, rs.DSBOUND, rs.disp(rs.NSEG)));
    }
}

}  // namespace

// preproc2 reads most of these arrays in a conservative run too, so they need a defined value even
// where no reaction is given. Call it before they are filled from the input, which it would wipe
// out.
void init(RunState& rs) {
    for (auto* v : {&rs.lambda, &rs.lambda2, &rs.lamhat, &rs.lamhat2, &rs.rholam, &rs.kd,
                    &rs.csback})
        v->fill(0.0);
}

// The time step decides first: with TSTEP = 0 the run is a steady state even if IDECAY is 1. The
// bound also keeps a zero step out of the division in preproc.
RunType settype(int IDECAY, int ISORB, double TSTEP) {
    if (TSTEP < 1e-10) return RunType::SteadyState;
    if (IDECAY == 0 && ISORB == 0) return RunType::Conservative;
    return RunType::Reactive;
}

void preproc(RunState& rs, int last) {
    check_grid(rs);
    // TSTEP is in hours and DTINV per second: 0.25 h gives 1/900.
    if (rs.RUNTYPE != RunType::SteadyState) rs.DTINV = 1.0 / (3600.0 * rs.TSTEP);

    // An end mark after the last boundary time, so that with NBOUND = 1 startschedule finds a time
    // that never comes in ustime(2). The array needs room for it.
    rs.ustime(rs.NBOUND + 1) = NEVER_TIME;

    preproc1(rs, last);
    if (rs.RUNTYPE != RunType::SteadyState) {
        preproc2(rs, last);
        // There is no earlier level yet, so the current arrays stand for the old one as well.
        preproc3(rs, last, rs.bterms, rs.gamma, rs.qlatin, rs.clatin, rs.area);
    }
    startschedule(rs, rs.TIME);
}

// Needs at least two segments, as both ends read a neighbour.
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
        // Uses hdivf and hplusb of this same row, so it comes after them.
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
    // After the loops, since the runs depend on the finished factors.
    kernel::reaction_runs(rs, last);
}

void preproc3(RunState& rs, int last, const Array2<double>& btermsn, const Array1<double>& gamman,
              const Array1<double>& qlatinn, const Array2<double>& clatinn,
              const Array1<double>& arean) {
    if (rs.plain) return plain::preproc3(rs, *rs.plain, last, btermsn, gamman, qlatinn, clatinn, arean);
    kernel::preproc3(rs, last, {btermsn, gamman, qlatinn, clatinn, arean});
}

void startschedule(RunState& rs, double start) {
    rs.JBOUND = 1;
    // Without stepwise values the boundary is due for a change at the start itself.
    rs.TBCNEXT = stepwise(rs.IBOUND) ? rs.ustime(2) : start;
    rs.TQNEXT = rs.QSTEP != 0.0 ? start + rs.QSTEP : NEVER_TIME;
    setstop(rs);
}

void setstop(RunState& rs) {
    // An interpolated boundary also stops at each flow change: with flow due at 2 and the boundary
    // at 5, both become 2 and the change is Both, where a stepwise boundary would give QChange.
    if (rs.IBOUND == BoundaryOption::Interpolated && rs.TQNEXT < rs.TBCNEXT) rs.TBCNEXT = rs.TQNEXT;
    // Tested before the order of the two, so that times apart only by rounding make one stop, not
    // two with a tiny step between. Two times that never come also end up here.
    if (std::fabs(rs.TQNEXT - rs.TBCNEXT) < CHANGE_TOLERANCE) {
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
