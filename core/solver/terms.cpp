// The shared terms of the difference equations: the transport operator of
// the current flow, the coefficients of the old level, and the step's terms
// combined from them once per change of the coefficients.
#include "solver/terms.hpp"


void transport(const RunState& rs, int last, Array1<double>& aface, Array1<double>& ad,
               Array1<double>& a, Array1<double>& transb, Array1<double>& c) {
    const int N = last;
    const auto &deltax = rs.deltax, &q = rs.q, &area = rs.area, &qlatin = rs.qlatin;
    const auto &dface = rs.dface, &hdiv = rs.hdiv, &hdivf = rs.hdivf, &hadv = rs.hadv;
    const auto &hplusf = rs.hplusf, &hplusb = rs.hplusb, &hmultf = rs.hmultf, &hmultb = rs.hmultb;

    // Segment 1: the upstream boundary face takes the dispersion-area product of face 1.
    aface(1) = hdivf(1) * area(1) + hdiv(1) * area(2);
    a(1) = 0.0;
    ad(2) = dface(1) * aface(1);
    ad(1) = ad(2);
    transb(1) = 0.5 * q(1) * hdivf(1) / (area(1) * deltax(1)) +
                (ad(2) / hplusf(1) + ad(1) / deltax(1)) / (area(1) * deltax(1)) +
                qlatin(1) / (2.0 * area(1));
    c(1) = 0.5 * q(1) / (area(1) * hplusf(1)) - ad(2) / (area(1) * hmultf(1));

    for (int i = 2; i <= N - 1; ++i) {
        aface(i) = hdivf(i) * area(i) + hdiv(i) * area(i + 1);
        ad(i + 1) = dface(i) * aface(i);
        transb(i) = hadv(i) * q(i) / area(i) +
                    (ad(i) / hplusb(i) + ad(i + 1) / hplusf(i)) / (area(i) * deltax(i)) +
                    qlatin(i) / (2.0 * area(i));
        a(i) = -0.5 * q(i) / (area(i) * hplusb(i)) - ad(i) / (area(i) * hmultb(i));
        c(i) = 0.5 * q(i) / (area(i) * hplusf(i)) - ad(i + 1) / (area(i) * hmultf(i));
    }

    // Segment N: no dispersion through the downstream face; DSBOUND enters the right-hand side.
    c(N) = 0.0;
    aface(N) = area(N);
    transb(N) = 0.5 * q(N) / (area(N) * hplusb(N)) + ad(N) / (area(N) * hmultb(N)) +
                qlatin(N) / (2.0 * area(N));
    a(N) = -0.5 * q(N) / (area(N) * hplusb(N)) - ad(N) / (area(N) * hmultb(N));
}

void boundary_weights(RunState& rs, int last, const Array1<double>& arean) {
    const int N = last;
    const auto &area = rs.area, &q = rs.q, &aface = rs.aface, &dface = rs.dface, &deltax = rs.deltax;
    rs.usweight = usweight(q(1), dface(1) * aface(1), area(1), deltax(1));
    rs.usweightn = usweight(rs.qendn[0], dface(1) * rs.afaceendn[0], arean(1), deltax(1));
    rs.dsterms = 0.5 * (dsflux(rs.DSBOUND, q(N), aface(N), area(N), deltax(N), dface(N)) +
                        dsflux(rs.DSBOUND, rs.qendn[1], rs.afaceendn[1], arean(N), deltax(N), dface(N)));
}
