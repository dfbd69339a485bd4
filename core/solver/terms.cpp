// The shared terms of the difference equations: the transport operator of
// the current flow, the coefficients of the old level, and the step's terms
// combined from them once per change of the coefficients.
#include "solver/terms.hpp"


void transport(const RunState& rs, int last, Array1<double>& aface, Array1<double>& ad,
               Array1<double>& a, Array1<double>& transb, Array1<double>& c) {
    double adface = 0.0;
    for (int i = 1; i <= last; ++i) {
        const TransportRow t = transport_row(rs, i, last, adface);
        if (i == 1) ad(1) = adface;
        if (i < last) ad(i + 1) = adface;
        aface(i) = t.aface;
        a(i) = t.a;
        transb(i) = t.transb;
        c(i) = t.c;
    }
}

void boundary_weights(RunState& rs, int last, const Array1<double>& arean) {
    const int N = last;
    const auto &area = rs.area, &q = rs.q, &aface = rs.aface, &dface = rs.dface, &deltax = rs.deltax;
    rs.usweight = usweight(q(1), dface(1) * aface(1), area(1), deltax(1));
    rs.usweightn = usweight(rs.qendn[0], dface(1) * rs.afaceendn[0], arean(1), deltax(1));
    rs.dsterms = 0.5 * (dsflux(rs.DSBOUND, q(N), aface(N), area(N), deltax(N), dface(N)) +
                        dsflux(rs.DSBOUND, rs.qendn[1], rs.afaceendn[1], arean(N), deltax(N), dface(N)));
}
