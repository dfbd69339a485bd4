// The shared terms of the difference equations: the transport operator of
// the current flow, the coefficients of the old level, and the step's terms
// combined from them once per change of the coefficients.
#include "solver/terms.hpp"

namespace {

// Factor of the main-channel concentration in the sorbed-phase update, at
// each of the two levels.
double ksorb(double lhatdt, double kd) { return lhatdt * kd * (1.0 / (2.0 + lhatdt)); }

}  // namespace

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

void oldlevel(RunState& rs, int last, const Array2<double>& btermsn, const Array1<double>& gamman,
              const Array1<double>& qlatinn, const Array2<double>& clatinn,
              const Array1<double>& arean) {
    using namespace stepterms;
    const int N = last, K = rs.NSOLUTE, nt = nold(rs);
    const bool react = reactive(rs);
    const double DTINV = rs.DTINV;
    const auto &alpha = rs.alpha, &gamma = rs.gamma, &qlatin = rs.qlatin, &area = rs.area;
    for (int j = 1; j <= K; ++j) {
        auto term = [&](Old t) { return stepterms::term(rs.oldterms, nt, K, t, j); };
        const auto src = term(SRC), cold = term(COLD), ckeep = term(CKEEP);
        for (int i = 1; i <= N; ++i) {
            const double rtwoplus = 1.0 / rs.twoplus(i, j);
            rs.bn(i, j) = DTINV - btermsn(i, j) - 0.5 * alpha(i) * (1.0 - gamman(i) * rtwoplus);
            rs.tgroup(i, j) = 0.5 * alpha(i) * (4.0 + gamma(i) - gamman(i)) * rtwoplus;
            rs.igroup(i, j) = 0.5 * (rs.clatin(i, j) * qlatin(i) / area(i) +
                                     clatinn(i, j) * qlatinn(i) / arean(i));
            cold(i) = gamman(i) * rtwoplus;
            if (!react) {
                src(i) = rs.igroup(i, j);
                ckeep(i) = (2.0 - gamman(i)) * rtwoplus;
                continue;
            }
            // the storage-zone sorption source and the old sorbed phase
            const double sgroup2 = rs.sgroup2(i, j), lhatdt = rs.lhatdt(i, j);
            src(i) = rs.igroup(i, j) + alpha(i) * sgroup2 * rtwoplus;
            ckeep(i) = (2.0 - gamman(i) - rs.lam2dt(i, j) - rs.lhat2dt(i, j)) * rtwoplus;
            term(CSRC)(i) = 2.0 * sgroup2 * rtwoplus;
            term(KSORB)(i) = ksorb(lhatdt, rs.kd(i, j));
            term(SORBKEEP)(i) = (2.0 - lhatdt) / (2.0 + lhatdt);
        }
    }
    // The boundary rows average the two levels: the old one saved by saven.
    rs.usweight = usweight(rs.q(1), rs.dface(1) * rs.aface(1), area(1), rs.deltax(1));
    rs.usweightn = usweight(rs.qendn[0], rs.dface(1) * rs.afaceendn[0], arean(1), rs.deltax(1));
    rs.dsterms = 0.5 * (dsflux(rs.DSBOUND, rs.q(N), rs.aface(N), area(N), rs.deltax(N), rs.dface(N)) +
                        dsflux(rs.DSBOUND, rs.qendn[1], rs.afaceendn[1], arean(N), rs.deltax(N),
                               rs.dface(N)));
}

void newlevel(RunState& rs, int last) {
    using namespace stepterms;
    const int K = rs.NSOLUTE, nt = nnew(rs);
    for (int j = 1; j <= K; ++j) {
        const auto cnew = term(rs.newterms, nt, K, CNEW, j);
        for (int i = 1; i <= last; ++i) cnew(i) = rs.gamma(i) * (1.0 / rs.twoplus(i, j));
        if (!reactive(rs)) continue;
        const auto ksorbnew = term(rs.newterms, nt, K, KSORBNEW, j);
        for (int i = 1; i <= last; ++i) ksorbnew(i) = ksorb(rs.lhatdt(i, j), rs.kd(i, j));
    }
}
