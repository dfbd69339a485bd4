#pragma once
// The difference equations of the scheme, each function one numbered
// equation of docs/model.md ("Difference equations"), written as the solver
// evaluates it. The plain step (solver/plain_step.hpp), the steady state and
// the fast step (solver/kernel/) all take their formulas from here, so that a
// formula is checked once, against its number. Functions of their arguments
// only: no run state, no records, no blocks.
//
// Names are those of the system: Q = q, A = area, D = disp, QLIN = qlatin,
// CLIN = clatin, alpha, AS = area2; a trailing n marks the old time level
// (gamman, arean, ...). Where the solver multiplies by a reciprocal (rtwoplus
// = 1/twoplus, the reciprocal pivots), the formula takes it as it is.
namespace eq {

// --- the grid (E1-E3), from the segment lengths and dispersion coefficients

// E1: the dispersion coefficient at face i, between segments i and i+1.
inline double face_dispersion(double dx, double dxnext, double disp, double dispnext) {
    return (dxnext * disp + dx * dispnext) / (dx + dxnext);
}

// E2: the sums and products of the length of segment i and its neighbours'
// (dxprev, dx, dxnext): hplusb, hplusf, hmultb and hmultf.
struct Spans {
    double hplusb, hplusf, hmultb, hmultf;
};
inline Spans spans(double dxprev, double dx, double dxnext) {
    const double hplusb = dx + dxprev, hplusf = dx + dxnext;
    return {hplusb, hplusf, dx * hplusb, dx * hplusf};
}

// E3: the advection weight of the centred difference on a non-uniform grid;
// zero on a uniform one.
inline double advection_weight(double dxprev, double dx, double hdivf, double hplusb) {
    return 0.5 * (hdivf - dxprev / hplusb) / dx;
}

// --- the reaction factors of one step (E4)

struct ReactionFactors {
    double lam2dt, lhatdt, lhat2dt, sgroup, sgroup2;
};
inline ReactionFactors reaction_factors(double DTINV, double lambda2, double lamhat,
                                        double lamhat2, double rholam, double csback) {
    ReactionFactors f;
    f.lam2dt = lambda2 / DTINV;
    f.lhatdt = lamhat / DTINV;
    f.lhat2dt = lamhat2 / DTINV;
    f.sgroup = rholam / (2.0 + f.lhatdt);
    f.sgroup2 = f.lhat2dt * csback;
    return f;
}

// --- half the transport operator (E5-E8): advection, dispersion and the
// lateral-inflow loss, the Crank-Nicolson weight of the step; the steady
// state takes it twice. Row i: the lower and upper diagonals a, c and the
// spatial part of the diagonal transb. `ad` is the dispersion-area product of
// a face: adprev that of face i-1, adnext that of face i.

// E5: the area at face i < last, and the dispersion-area product there.
inline double face_area(double hdivf, double area, double hdiv, double areanext) {
    return hdivf * area + hdiv * areanext;
}
inline double dispersion_area(double dface, double aface) { return dface * aface; }

struct Row {
    double a, transb, c;
};

// E6: row 1. Its upstream face (the boundary) takes the product of face 1.
inline Row first_row(double q, double area, double deltax, double qlatin, double hdivf,
                     double hplusf, double hmultf, double adnext) {
    return {0.0,
            0.5 * q * hdivf / (area * deltax) +
                (adnext / hplusf + adnext / deltax) / (area * deltax) + qlatin / (2.0 * area),
            0.5 * q / (area * hplusf) - adnext / (area * hmultf)};
}

// E7: an interior row, 1 < i < last.
inline Row interior_row(double q, double area, double deltax, double qlatin, double hadv,
                        double hplusb, double hplusf, double hmultb, double hmultf,
                        double adprev, double adnext) {
    return {-0.5 * q / (area * hplusb) - adprev / (area * hmultb),
            hadv * q / area + (adprev / hplusb + adnext / hplusf) / (area * deltax) +
                qlatin / (2.0 * area),
            0.5 * q / (area * hplusf) - adnext / (area * hmultf)};
}

// E8: row `last`: no dispersion through the downstream face, the advective
// difference with the upstream neighbour only (DSBOUND enters the right-hand
// side, E20).
inline Row last_row(double q, double area, double qlatin, double hplusb, double hmultb,
                    double adprev) {
    return {-0.5 * q / (area * hplusb) - adprev / (area * hmultb),
            0.5 * q / (area * hplusb) + adprev / (area * hmultb) + qlatin / (2.0 * area), 0.0};
}

// --- the storage zone and the sorbed phase over one step (E9-E12)

// E9: the storage exchange factor of one step, alpha·A·dt/AS.
inline double exchange_factor(double area, double alpha, double DTINV, double area2) {
    return area * alpha / (DTINV * area2);
}

// E10: the storage zone's factor of the new level.
inline double twoplus(double lhat2dt, double lam2dt, double gamma) {
    return lhat2dt + lam2dt + 2.0 + gamma;
}

// E11: the storage zone at the new level,
//     twoplus·CS' = (2 − gamman − lam2dt − lhat2dt)·CS + gamma·C' + gamman·C + 2·sgroup2,
// as the factors of its terms over twoplus: cnew of C', cold of C, ckeep of
// CS and the source csrc (a conservative run has no reactions: lam2dt,
// lhat2dt and sgroup2 are zero and not read).
inline double cnew(double gamma, double rtwoplus) { return gamma * rtwoplus; }
inline double cold(double gamman, double rtwoplus) { return gamman * rtwoplus; }
template <bool Reactive>
inline double ckeep(double gamman, double lam2dt, double lhat2dt, double rtwoplus) {
    if constexpr (Reactive)
        return (2.0 - gamman - lam2dt - lhat2dt) * rtwoplus;
    else
        return (2.0 - gamman) * rtwoplus;
}
inline double csrc(double sgroup2, double rtwoplus) { return 2.0 * sgroup2 * rtwoplus; }
template <bool Reactive>
inline double storage_zone(double cold, double conc_old, double ckeep, double conc2, double csrc,
                           double cnew, double conc_new) {
    double s = cold * conc_old + ckeep * conc2;
    if constexpr (Reactive) s += csrc;
    return s + cnew * conc_new;
}

// E12: the sorbed phase at the new level,
//     (2 + lhatdt)·CSORB' = (2 − lhatdt)·CSORB + lhatdt·kd·(C + C'),
// with sg = 2·sgroup, the factor of the old sorbed phase in the main
// channel's right-hand side (E18).
struct SorbTerms {
    double sg, sorbkeep, ksorb;
};
inline SorbTerms sorb_terms(double sgroup, double lhatdt, double kd) {
    const double rtwolhat = 1.0 / (2.0 + lhatdt);
    return {2.0 * sgroup, (2.0 - lhatdt) * rtwolhat, lhatdt * kd * rtwolhat};
}
inline double sorbed(double sorbkeep, double sorb, double ksorb, double conc_old,
                     double conc_new) {
    return sorbkeep * sorb + ksorb * conc_old + ksorb * conc_new;
}

// --- the main channel's system of one step (E13-E20), the storage zone and
// the sorbed phase eliminated:
//     a(i)·C'(i−1) + b(i)·C'(i) + c(i)·C'(i+1) = d(i)

// E13: the part of the diagonal that enters with opposite signs at the two
// levels: transport, sorption and decay.
inline double bterms(double transb, double kd, double sgroup, double lambda) {
    return transb + kd * sgroup + 0.5 * lambda;
}

// E14: the diagonal, with the time derivative and the storage exchange.
inline double diagonal(double bterms, double DTINV, double alpha, double cnew) {
    return bterms + DTINV + 0.5 * alpha * (1.0 - cnew);
}

// E15: the factor of the old concentration of the segment, from the old
// level's bterms and cold = gamman/twoplus.
inline double bn(double DTINV, double btermsn, double alpha, double cold) {
    return DTINV - btermsn - 0.5 * alpha * (1.0 - cold);
}

// E16: the factor of the old storage-zone concentration.
inline double tgroup(double alpha, double gamma, double gamman, double rtwoplus) {
    return 0.5 * alpha * (4.0 + gamma - gamman) * rtwoplus;
}

// E17: the lateral inflow, the mean of both levels (qlatin_area = QLIN/A).
inline double igroup(double clatin, double qlatin_area, double clatinn, double qlatinn_arean) {
    return 0.5 * (clatin * qlatin_area + clatinn * qlatinn_arean);
}
// The storage zone's sorption source in a reactive run: alpha·sgroup2/twoplus.
inline double storage_source(double alpha, double sgroup2, double rtwoplus) {
    return alpha * sgroup2 * rtwoplus;
}

// E18: the right-hand side of row i from the old level, with src = igroup
// [+ the storage source]; the boundary rows add E19 or E20, and a reactive
// run adds sg·CSORB (E12) after them.
inline double rhs(double src, double tgroup, double conc2, double bn, double conc, double an,
                  double conc_prev, double cn, double conc_next) {
    return src + tgroup * conc2 + bn * conc - an * conc_prev - cn * conc_next;
}

// E19: the weight of the upstream boundary concentration in row 1 of the
// full operator: advection and dispersion through the upstream face of
// segment 1 (the dispersion-area product `ad` of face 1 over the
// half-segment distance). Row 1 of the step takes the mean of both levels.
inline double usweight(double q, double ad, double area, double deltax) {
    return 2.0 * ad / (deltax * deltax * area) + q / (deltax * area);
}
inline double usterm(double usnew, double usweight, double uscurrent, double usweightn) {
    return 0.5 * (usnew * usweight + uscurrent * usweightn);
}

// E20: the downstream dispersive flux DSBOUND and its advective counterpart
// in row `last` of the full operator; zero without a flux, so that a last
// reach without dispersion gives no 0/0. Row `last` of the step takes the
// mean of both levels.
inline double dsflux(double DSBOUND, double q, double aface, double area, double deltax,
                     double dface) {
    if (DSBOUND == 0.0) return 0.0;
    return DSBOUND * aface / (deltax * area) - DSBOUND * q / (2.0 * dface * area);
}

// E21, E22: the factorisation and the two sweeps are in solver/tridiag.hpp.

// --- the steady state (E23-E25)

// E23: the storage-zone terms of the steady row: S on the diagonal, R on the
// right-hand side; zero without exchange (the exact test avoids 0/0).
struct SteadyStorage {
    double S, R;
};
inline SteadyStorage steady_storage(double alpha, double area, double area2, double lamhat2,
                                    double lambda2, double csback) {
    if (alpha == 0.0) return {0.0, 0.0};
    const double r = (lamhat2 + lambda2) * area2;
    const double denom = r + area * alpha;
    return {r * alpha / denom, csback * lamhat2 * area2 * alpha / denom};
}

// E24: the steady row from the transport row (E6-E8): the full operator,
// the storage terms and the decay; d without its boundary terms.
inline Row steady_row(const Row& t, double S, double lambda) {
    return {2.0 * t.a, 2.0 * t.transb + S + lambda, 2.0 * t.c};
}
inline double steady_rhs(double clatin, double qlatin, double area, double R) {
    return clatin * qlatin / area + R;
}

// E25: the storage zone in balance with the main channel (zero where nothing
// reaches it), and the sorbed phase in equilibrium.
inline double steady_storage_zone(double conc, double alpha, double area, double area2,
                                  double lamhat2, double lambda2, double csback) {
    if (alpha == 0.0 && lamhat2 == 0.0) return 0.0;
    return (csback * lamhat2 * area2 + conc * area * alpha) /
           ((lamhat2 + lambda2) * area2 + area * alpha);
}
inline double steady_sorbed(double conc, double kd) { return conc * kd; }

}  // namespace eq
