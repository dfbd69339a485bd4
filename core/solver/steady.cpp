// The steady-state solution: the result of a steady-state run and the
// initial condition of every dynamic run.
#include "solver/steady.hpp"

#include "solver/equations.hpp"
#include "solver/plain_step.hpp"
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
        plain::transport(rs, N, aface, areadisp, a, b, c);
        const double usconc = rs.usconc(1, j);
        for (int i = 1; i <= N; ++i) {
            const eq::SteadyStorage s = eq::steady_storage(alpha(i), area(i), area2(i),
                                                           lamhat2(i, j), lambda2(i, j),
                                                           rs.csback(i, j));  // E23
            const eq::Row r = eq::steady_row({a(i), b(i), c(i)}, s.S, lambda(i, j));  // E24
            a(i) = r.a;
            b(i) = r.transb;
            c(i) = r.c;
            d(i) = eq::steady_rhs(rs.clatin(i, j), rs.qlatin(i), area(i), s.R);
        }
        d(1) += usconc * eq::usweight(rs.q(1), areadisp(1), area(1), rs.deltax(1));  // E19
        d(N) += eq::dsflux(rs.DSBOUND, rs.q(N), aface(N), area(N), rs.deltax(N), rs.dface(N));  // E20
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
            // E25
            rs.conc2(i, j) = eq::steady_storage_zone(rs.conc(i, j), rs.alpha(i), rs.area(i),
                                                     rs.area2(i), rs.lamhat2(i, j),
                                                     rs.lambda2(i, j), rs.csback(i, j));
            rs.sorb(i, j) = eq::steady_sorbed(rs.conc(i, j), rs.kd(i, j));
        }
    }
}
