// Grid factors, reaction factors, the coefficients of the difference
// equations with their factorisation, and the change schedule.
#include "solver/setup.hpp"

#include <cmath>
#include <sstream>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"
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

// The coefficients of preproc3, row by row, for the L solutes from j0 + 1 on
// side by side: the transport terms of the row, the diagonal b(i, j) with
// its factors (the rows of decomp, the solutes overlapped), and the step's
// terms of both levels. Only what a later call reads is stored: a, c, aface,
// gamma, qlatin/area, bterms and 1/twoplus for saven, the rest in the step's
// records. The first group also writes the per-segment arrays.
template <int L, bool Reactive>
void coefficients(RunState& rs, int N, const Level& old, int j0) {
    using namespace stepterms;
    constexpr int FL = Reactive ? FWD_REACTIVE : FWD_CONSERVATIVE;
    constexpr int BL = Reactive ? BWD_REACTIVE : BWD_CONSERVATIVE;
    const int K = rs.NSOLUTE;
    const double DTINV = rs.DTINV;
    double* fwd = fwdterms(rs);
    double* bwd = bwdterms(rs);
    double rprev[L] = {}, cprev = 0.0, ad = 0.0;
    for (int i = 1; i <= N; ++i, fwd += FL * K + 2, bwd += BL * K) {
        const TransportRow t = transport_row(rs, i, N, ad);
        const double alpha = rs.alpha(i);
        const double gamma = rs.area(i) * alpha / (DTINV * rs.area2(i));
        if (j0 == 0) {
            rs.aface(i) = t.aface;
            rs.a(i) = t.a;
            rs.c(i) = t.c;
            rs.gamma(i) = gamma;
            rs.qlatinarea(i) = rs.qlatin(i) / rs.area(i);
        }
        for (int j = 0; j < L; ++j) {
            const int s = j0 + j + 1;
            const double twoplus = rs.lhat2dt(i, s) + rs.lam2dt(i, s) + 2.0 + gamma;
            const double bterms = rs.bterms(i, s) =
                t.transb + rs.kd(i, s) * rs.sgroup(i, s) + 0.5 * rs.lambda(i, s);
            const double rtwoplus = rs.rtwoplus(i, s) = 1.0 / twoplus;
            const double cnew = bwd[CNEW * K + s - 1] = gamma * rtwoplus;
            const double b = diagonal(bterms, DTINV, alpha, cnew);
            if (i == 1) {
                fwd[M * K + s - 1] = 0.0;
                rprev[j] = 1.0 / b;
            } else {
                const tridiag::FactorRow f = tridiag::factor_row(t.a, b, cprev, rprev[j]);
                fwd[M * K + s - 1] = f.m;
                rprev[j] = f.r;
            }
            bwd[R * K + s - 1] = rprev[j];
        }
        cprev = t.c;
        oldlevel_row<L, Reactive>(rs, i, old, fwd, bwd, j0);
    }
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

    for (int i = 1; i <= N - 1; ++i)
        dface(i) = (deltax(i + 1) * disp(i) + deltax(i) * disp(i + 1)) / (deltax(i) + deltax(i + 1));
    dface(N) = disp(N);

    hplusf(1) = deltax(1) + deltax(2);
    hmultf(1) = deltax(1) * hplusf(1);
    hdiv(1) = deltax(1) / hplusf(1);
    hdivf(1) = deltax(2) / hplusf(1);
    for (int i = 2; i <= N - 1; ++i) {
        hplusf(i) = deltax(i) + deltax(i + 1);
        hplusb(i) = deltax(i) + deltax(i - 1);
        hmultf(i) = deltax(i) * hplusf(i);
        hmultb(i) = deltax(i) * hplusb(i);
        hdiv(i) = deltax(i) / hplusf(i);
        hdivf(i) = deltax(i + 1) / hplusf(i);
        hadv(i) = 0.5 * (hdivf(i) - deltax(i - 1) / hplusb(i)) / deltax(i);
    }
    hplusb(N) = deltax(N) + deltax(N - 1);
    hmultb(N) = deltax(N) * hplusb(N);
}

void preproc2(RunState& rs, int last) {
    using namespace stepterms;
    const double DTINV = rs.DTINV;
    const int K = rs.NSOLUTE;
    for (int j = 1; j <= K; ++j) {
        for (int i = 1; i <= last; ++i) {
            rs.lam2dt(i, j) = rs.lambda2(i, j) / DTINV;
            rs.lhatdt(i, j) = rs.lamhat(i, j) / DTINV;
            rs.lhat2dt(i, j) = rs.lamhat2(i, j) / DTINV;
            rs.sgroup(i, j) = rs.rholam(i, j) / (2.0 + rs.lhatdt(i, j));
            rs.sgroup2(i, j) = rs.lhat2dt(i, j) * rs.csback(i, j);
        }
        if (!reactive(rs)) continue;
        // The step's sorbed-phase terms do not change with the flow.
        const auto sg = fwd(rs, SG, j);
        const auto ksorb = bwd(rs, KSORB, j), sorbkeep = bwd(rs, SORBKEEP, j);
        for (int i = 1; i <= last; ++i) {
            const double lhatdt = rs.lhatdt(i, j), rtwolhat = 1.0 / (2.0 + lhatdt);
            sg(i) = 2.0 * rs.sgroup(i, j);
            ksorb(i) = lhatdt * rs.kd(i, j) * rtwolhat;
            sorbkeep(i) = (2.0 - lhatdt) * rtwolhat;
        }
    }
}

void preproc3(RunState& rs, int last, const Array2<double>& btermsn, const Array1<double>& gamman,
              const Array1<double>& qlatinn, const Array2<double>& clatinn,
              const Array1<double>& arean) {
    rs.levelsaved = false;
    with_lanes(rs, [&](auto lanes, auto react, int j0) {
        coefficients<lanes(), react()>(rs, last, {btermsn, gamman, qlatinn, clatinn, arean}, j0);
    });
    boundary_weights(rs, last, arean);
}

void decomp(RunState& rs, int j, int last) {
    using namespace stepterms;
    const auto cnew = bwd(rs, CNEW, j);
    for (int i = 1; i <= last; ++i)
        rs.work.b(i) = diagonal(rs.bterms(i, j), rs.DTINV, rs.alpha(i), cnew(i));
    tridiag::factor(last, view(rs.a), view(rs.work.b), view(rs.c), fwd(rs, M, j), {nullptr},
                    bwd(rs, R, j));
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
