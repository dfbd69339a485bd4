// The steady-state solution: the result of a steady-state run and the
// initial condition of every dynamic run.
#include "solver/steady.hpp"

#include "solver/terms.hpp"
#include "solver/tridiag.hpp"

void steady(RunState& rs, int last) {
    ssdiff(rs, last);
    ssconc(rs, last);
}

void ssdiff(RunState& rs, int last) {
    const int N = last;
    const auto &area = rs.area, &area2 = rs.area2, &alpha = rs.alpha;
    const auto &lambda = rs.lambda, &lambda2 = rs.lambda2, &lamhat2 = rs.lamhat2;
    auto &aface = rs.work.ss_aface, &areadisp = rs.work.ss_areadisp;
    auto &a = rs.work.ss_a, &b = rs.work.ss_b, &c = rs.work.ss_c, &d = rs.work.ss_d;

    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        // The transport entries are twice those of the time step (full
        // operator, no time weighting); b holds the spatial part until the
        // storage-zone terms and the decay are added.
        transport(rs, N, aface, areadisp, a, b, c);
        const double usconc = rs.usconc(1, j);
        for (int i = 1; i <= N; ++i) {
            // Storage-zone terms S (diagonal) and R (right-hand side); the exact
            // test on alpha avoids 0/0 in segments without storage exchange.
            double S = 0.0, R = 0.0;
            if (alpha(i) != 0.0) {
                const double r = (lamhat2(i, j) + lambda2(i, j)) * area2(i);
                const double denom = r + area(i) * alpha(i);
                S = r * alpha(i) / denom;
                R = rs.csback(i, j) * lamhat2(i, j) * area2(i) * alpha(i) / denom;
            }
            a(i) = 2.0 * a(i);
            c(i) = 2.0 * c(i);
            b(i) = 2.0 * b(i) + S + lambda(i, j);
            d(i) = rs.clatin(i, j) * rs.qlatin(i) / area(i) + R;
        }
        d(1) += usconc * usweight(rs.q(1), areadisp(1), area(1), rs.deltax(1));
        d(N) += dsflux(rs.DSBOUND, rs.q(N), aface(N), area(N), rs.deltax(N), rs.dface(N));
        matrix(rs, j, N);
    }
}

void matrix(RunState& rs, int j, int last) {
    auto& b = rs.work.ss_b;
    // b is overwritten by the reciprocal pivots, d by the forward sweep
    tridiag::factor(last, view(rs.work.ss_a), view(b), view(rs.work.ss_c), view(rs.work.ss_awork),
                    {nullptr}, view(b));
    tridiag::solve(last, view(rs.work.ss_awork), view(b), view(rs.work.ss_c), view(rs.work.ss_d),
                   view(rs.conc, j));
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
