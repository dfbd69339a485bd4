// Grid factors, reaction factors, the coefficients of the difference
// equations with their factorisation, and the change schedule.
#include "solver/setup.hpp"

#include <cmath>
#include <sstream>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "input/errors.hpp"

namespace {

constexpr double NEVER = 9.99e101;  // begin time of a change that never comes

// Values the difference equations cannot use, rejected before anything is
// computed so that no division by zero reaches the solution.
void check_grid(RunState& rs) {
    if (rs.NSEG < 2) {
        static const fortio::Layout L(
            "(//,2X,'Error: The stream must hold at least two segments.',//,"
            "2X,'Number of Spatial Segments {NSEG} : ',I5,//)");
        fatal_input(rs, fortio::format(L, rs.NSEG));
    }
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

}  // namespace

void init(RunState& rs) {
    for (auto* v : {&rs.lambda, &rs.lambda2, &rs.lamhat, &rs.lamhat2, &rs.rholam, &rs.kd,
                    &rs.csback})
        v->fill(0.0);
}

std::string settype(int IDECAY, int ISORB, double TSTEP) {
    if (TSTEP < 1e-10) return "Steady-State";
    if (IDECAY == 0 && ISORB == 0) return "Conservative";
    return "Reactive";
}

void preproc(RunState& rs, int last) {
    check_grid(rs);
    if (rs.RUNTYPE != "Steady-State") rs.DTINV = 1.0 / (3600.0 * rs.TSTEP);

    rs.ustime(rs.NBOUND + 1) = NEVER;
    rs.JBOUND = 1;
    if (rs.IBOUND == 1 || rs.IBOUND == 2) rs.TBCNEXT = rs.ustime(2);
    if (rs.IBOUND == 3) rs.TBCNEXT = rs.TIME;
    rs.TQNEXT = (rs.QSTEP != 0.0) ? rs.TIME + rs.QSTEP : NEVER;

    preproc1(rs, last);
    if (rs.RUNTYPE != "Steady-State") {
        preproc2(rs, last);
        preproc3(rs, last, rs.bterms, rs.gamma, rs.qlatin, rs.clatin, rs.area);
    }
    setstop(rs);
}

void preproc1(RunState& rs, int last) {
    const int N = last;
    auto& deltax = rs.deltax;
    auto& disp = rs.disp;
    auto& dface = rs.dface;
    auto& hplusf = rs.hplusf;
    auto& hplusb = rs.hplusb;
    auto& hmultf = rs.hmultf;
    auto& hmultb = rs.hmultb;
    auto& hdiv = rs.hdiv;
    auto& hdivf = rs.hdivf;
    auto& hadv = rs.hadv;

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
    const double DTINV = rs.DTINV;
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        for (int i = 1; i <= last; ++i) {
            rs.lam2dt(i, j) = rs.lambda2(i, j) / DTINV;
            rs.lhatdt(i, j) = rs.lamhat(i, j) / DTINV;
            rs.lhat2dt(i, j) = rs.lamhat2(i, j) / DTINV;
            rs.sgroup(i, j) = rs.rholam(i, j) / (2.0 + rs.lhatdt(i, j));
            rs.sgroup2(i, j) = rs.lhat2dt(i, j) * rs.csback(i, j);
        }
    }
}

void preproc3(RunState& rs, int last, const Array2<double>& btermsn, const Array1<double>& gamman,
              const Array1<double>& qlatinn, const Array2<double>& clatinn,
              const Array1<double>& arean) {
    const int N = last;
    const double DTINV = rs.DTINV;
    const auto& deltax = rs.deltax;
    const auto& q = rs.q;
    const auto& area = rs.area;
    const auto& area2 = rs.area2;
    const auto& alpha = rs.alpha;
    const auto& qlatin = rs.qlatin;
    const auto& dface = rs.dface;
    const auto& hplusf = rs.hplusf;
    const auto& hplusb = rs.hplusb;
    const auto& hmultf = rs.hmultf;
    const auto& hmultb = rs.hmultb;
    const auto& hdiv = rs.hdiv;
    const auto& hdivf = rs.hdivf;
    const auto& hadv = rs.hadv;
    auto& aface = rs.aface;
    auto& gamma = rs.gamma;
    auto& a = rs.a;
    auto& c = rs.c;
    auto& ad = rs.work.ad;
    auto& transb = rs.work.transb;
    auto& b = rs.work.b;

    // Segment 1: the upstream boundary face takes the dispersion-area product of face 1.
    aface(1) = hdivf(1) * area(1) + hdiv(1) * area(2);
    a(1) = 0.0;
    ad(2) = dface(1) * aface(1);
    ad(1) = ad(2);
    transb(1) = 0.5 * q(1) * hdivf(1) / (area(1) * deltax(1)) +
                (ad(2) / hplusf(1) + ad(1) / deltax(1)) / (area(1) * deltax(1)) +
                qlatin(1) / (2.0 * area(1));
    c(1) = 0.5 * q(1) / (area(1) * hplusf(1)) - ad(2) / (area(1) * hmultf(1));
    gamma(1) = area(1) * alpha(1) / (DTINV * area2(1));

    for (int i = 2; i <= N - 1; ++i) {
        aface(i) = hdivf(i) * area(i) + hdiv(i) * area(i + 1);
        ad(i + 1) = dface(i) * aface(i);
        transb(i) = hadv(i) * q(i) / area(i) +
                    (ad(i) / hplusb(i) + ad(i + 1) / hplusf(i)) / (area(i) * deltax(i)) +
                    qlatin(i) / (2.0 * area(i));
        a(i) = -0.5 * q(i) / (area(i) * hplusb(i)) - ad(i) / (area(i) * hmultb(i));
        c(i) = 0.5 * q(i) / (area(i) * hplusf(i)) - ad(i + 1) / (area(i) * hmultf(i));
        gamma(i) = area(i) * alpha(i) / (DTINV * area2(i));
    }

    // Segment N: no dispersion through the downstream face; DSBOUND enters the right-hand side.
    c(N) = 0.0;
    aface(N) = area(N);
    transb(N) = 0.5 * q(N) / (area(N) * hplusb(N)) + ad(N) / (area(N) * hmultb(N)) +
                qlatin(N) / (2.0 * area(N));
    a(N) = -0.5 * q(N) / (area(N) * hplusb(N)) - ad(N) / (area(N) * hmultb(N));
    gamma(N) = area(N) * alpha(N) / (DTINV * area2(N));

    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        for (int i = 1; i <= N; ++i) {
            rs.twoplus(i, j) = rs.lhat2dt(i, j) + rs.lam2dt(i, j) + 2.0 + gamma(i);
            rs.bterms(i, j) = transb(i) + rs.kd(i, j) * rs.sgroup(i, j) + 0.5 * rs.lambda(i, j);
            b(i) = rs.bterms(i, j) + DTINV + 0.5 * alpha(i) * (1.0 - gamma(i) / rs.twoplus(i, j));
            rs.bn(i, j) = DTINV - btermsn(i, j) -
                          0.5 * alpha(i) * (1.0 - gamman(i) / rs.twoplus(i, j));
            rs.tgroup(i, j) = 0.5 * alpha(i) * (4.0 + gamma(i) - gamman(i)) / rs.twoplus(i, j);
            rs.igroup(i, j) = 0.5 * (rs.clatin(i, j) * qlatin(i) / area(i) +
                                     clatinn(i, j) * qlatinn(i) / arean(i));
        }
        decomp(rs, j, N);
    }
}

void decomp(RunState& rs, int j, int last) {
    const auto& a = rs.a;
    const auto& c = rs.c;
    const auto& b = rs.work.b;
    auto& awork = rs.awork;
    auto& bwork = rs.bwork;
    bwork(1, j) = b(1);
    for (int i = 2; i <= last; ++i) {
        awork(i, j) = a(i) / bwork(i - 1, j);
        bwork(i, j) = b(i) - awork(i, j) * c(i - 1);
    }
}

void setstop(RunState& rs) {
    if (rs.IBOUND == 3 && rs.TQNEXT < rs.TBCNEXT) rs.TBCNEXT = rs.TQNEXT;
    if (std::fabs(rs.TQNEXT - rs.TBCNEXT) < 1e-7) {
        rs.TNEXT = rs.TQNEXT;
        rs.NEXTCHANGE = "Both        ";
    } else if (rs.TQNEXT < rs.TBCNEXT) {
        rs.TNEXT = rs.TQNEXT;
        rs.NEXTCHANGE = "QChange     ";
    } else {
        rs.TNEXT = rs.TBCNEXT;
        rs.NEXTCHANGE = "BCondition  ";
    }
}
