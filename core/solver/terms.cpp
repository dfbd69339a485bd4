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

namespace stepterms {

void stretches(RunState& rs, int last) {
    rs.newstretch(1) = 1;
    int n = 0;
    for (int i = 1; i <= last; ++i)
        if (rs.newstretch(i) != 0) rs.stretchfirst(++n) = i;
    rs.stretchfirst(n + 1) = last + 1;
    rs.nstretch = n;
}

}  // namespace stepterms

namespace blocks {

void lateral(const RunState& rs, int i0, int i1, const Level& old, Lateral& __restrict lat) {
    const double* __restrict qlatin = rs.qlatin.data() - 1;
    const double* __restrict area = rs.area.data() - 1;
    const double* __restrict qlatinn = old.qlatinn.data() - 1;
    const double* __restrict arean = old.arean.data() - 1;
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= i1; ++i) {
        lat.qa[i - i0] = qlatin[i] / area[i];
        lat.qan[i - i0] = qlatinn[i] / arean[i];
    }
}

void rtwoplus(const RunState& rs, int i0, int i1, int s, double* __restrict rt) {
    const double* __restrict gamma = rs.gamma.data() - 1;
    const double* __restrict lam2dt = rs.lam2dt.column(s) - 1;
    const double* __restrict lhat2dt = rs.lhat2dt.column(s) - 1;
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= i1; ++i) rt[i - i0] = 1.0 / twoplus(lhat2dt[i], lam2dt[i], gamma[i]);
}

template <bool Reactive>
void old_terms(const RunState& rs, int i0, int i1, int s, const Level& old,
               const Lateral& __restrict lat, const double* __restrict rt,
               OldBlock& __restrict ob) {
    const double DTINV = rs.DTINV;
    const OldInputs in(rs, s, old);
    INDEPENDENT_ITERATIONS
    for (int i = i0; i <= i1; ++i) {
        const int k = i - i0;
        put(ob, k, in.row<Reactive>(DTINV, i, rt[k], lat.qa[k], lat.qan[k]));
    }
}

template void old_terms<false>(const RunState&, int, int, int, const Level&, const Lateral&,
                               const double*, OldBlock&);
template void old_terms<true>(const RunState&, int, int, int, const Level&, const Lateral&,
                              const double*, OldBlock&);

}  // namespace blocks
