// The steady-state solution: the result of a steady-state run and the
// initial condition of every dynamic run.
#include "solver/steady.hpp"

void steady(RunState& rs, int last) {
    ssdiff(rs, last);
    ssconc(rs, last);
}

void ssdiff(RunState& rs, int last) {
    const int N = last;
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
    const double DSBOUND = rs.DSBOUND;
    auto& aface = rs.work.ss_aface;
    auto& areadisp = rs.work.ss_areadisp;
    auto& a = rs.work.ss_a;
    auto& b = rs.work.ss_b;
    auto& c = rs.work.ss_c;
    auto& d = rs.work.ss_d;

    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        const auto& clatin = rs.clatin;
        const auto& lambda = rs.lambda;
        const auto& lambda2 = rs.lambda2;
        const auto& lamhat2 = rs.lamhat2;
        const auto& csback = rs.csback;
        const double usconc = rs.usconc(1, j);

        // Storage-zone terms; the exact test on alpha avoids 0/0 in segments
        // without storage exchange.
        auto S = [&](int i) {
            if (alpha(i) == 0.0) return 0.0;
            const double r = (lamhat2(i, j) + lambda2(i, j)) * area2(i);
            return r * alpha(i) / (r + area(i) * alpha(i));
        };
        auto R = [&](int i) {
            if (alpha(i) == 0.0) return 0.0;
            const double r = (lamhat2(i, j) + lambda2(i, j)) * area2(i);
            return csback(i, j) * lamhat2(i, j) * area2(i) * alpha(i) / (r + area(i) * alpha(i));
        };

        aface(1) = hdivf(1) * area(1) + hdiv(1) * area(2);
        a(1) = 0.0;
        areadisp(1) = dface(1) * aface(1);
        c(1) = -2.0 * areadisp(1) / (hmultf(1) * area(1)) + q(1) / (hplusf(1) * area(1));
        b(1) = qlatin(1) / area(1) +
               2.0 * (areadisp(1) / deltax(1) + areadisp(1) / hplusf(1)) / (deltax(1) * area(1)) +
               hdivf(1) * q(1) / (deltax(1) * area(1)) + S(1) + lambda(1, j);
        d(1) = clatin(1, j) * qlatin(1) / area(1) +
               usconc * 2.0 * areadisp(1) / (deltax(1) * deltax(1) * area(1)) +
               usconc * q(1) / (deltax(1) * area(1)) + R(1);
        areadisp(2) = areadisp(1);

        for (int i = 2; i <= N - 1; ++i) {
            aface(i) = hdivf(i) * area(i) + hdiv(i) * area(i + 1);
            areadisp(i + 1) = dface(i) * aface(i);
            a(i) = -q(i) / (hplusb(i) * area(i)) - 2.0 * areadisp(i) / (hmultb(i) * area(i));
            b(i) = 2.0 * hadv(i) * q(i) / area(i) +
                   2.0 * (areadisp(i) / hplusb(i) + areadisp(i + 1) / hplusf(i)) /
                       (deltax(i) * area(i)) +
                   qlatin(i) / area(i) + S(i) + lambda(i, j);
            c(i) = q(i) / (hplusf(i) * area(i)) - 2.0 * areadisp(i + 1) / (hmultf(i) * area(i));
            d(i) = clatin(i, j) * qlatin(i) / area(i) + R(i);
        }

        c(N) = 0.0;
        aface(N) = area(N);
        a(N) = -q(N) / (hplusb(N) * area(N)) - 2.0 * areadisp(N) / (hmultb(N) * area(N));
        b(N) = (1.0 - deltax(N - 1) / hplusb(N)) * q(N) / (deltax(N) * area(N)) +
               2.0 * areadisp(N) / (hmultb(N) * area(N)) + qlatin(N) / area(N) + S(N) +
               lambda(N, j);
        // The DSBOUND terms are skipped when it is 0, so that a last reach
        // without dispersion gives no 0/0.
        double dsterms = 0.0;
        if (DSBOUND != 0.0)
            dsterms = -DSBOUND * q(N) / (2.0 * dface(N) * area(N)) +
                      DSBOUND * aface(N) / (deltax(N) * area(N));
        d(N) = dsterms + clatin(N, j) * qlatin(N) / area(N) + R(N);

        matrix(rs, j, N);
    }
}

void matrix(RunState& rs, int j, int last) {
    const int N = last;
    const auto& a = rs.work.ss_a;
    const auto& c = rs.work.ss_c;
    auto& b = rs.work.ss_b;
    auto& d = rs.work.ss_d;
    auto& awork = rs.work.ss_awork;
    auto& conc = rs.conc;

    for (int i = 2; i <= N; ++i) {
        awork(i) = a(i) / b(i - 1);
        b(i) = b(i) - c(i - 1) * awork(i);
        d(i) = d(i) - d(i - 1) * awork(i);
    }
    conc(N, j) = d(N) / b(N);
    for (int i = N - 1; i >= 1; --i) conc(i, j) = (d(i) - conc(i + 1, j) * c(i)) / b(i);
}

void ssconc(RunState& rs, int last) {
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        for (int i = 1; i <= last; ++i) {
            const double alpha = rs.alpha(i), lamhat2 = rs.lamhat2(i, j);
            if (alpha != 0.0 || lamhat2 != 0.0)
                rs.conc2(i, j) =
                    (rs.csback(i, j) * lamhat2 * rs.area2(i) + rs.conc(i, j) * rs.area(i) * alpha) /
                    ((lamhat2 + rs.lambda2(i, j)) * rs.area2(i) + rs.area(i) * alpha);
            else
                rs.conc2(i, j) = 0.0;
            rs.sorb(i, j) = rs.conc(i, j) * rs.kd(i, j);
        }
    }
}
