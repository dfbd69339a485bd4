// The plain step: the difference equations term by term, one solute at a
// time (solver/plain_step.hpp).
#include "solver/plain_step.hpp"

#include "runstate.hpp"
#include "solver/equations.hpp"
#include "solver/tridiag.hpp"

namespace plain {

// Sized by the limits, not by the grid at hand, so the arrays serve any `last` up to MAXSEG.
Terms::Terms(const ModelLimits& lim) {
    const std::size_t S = lim.MAXSEG, J = lim.MAXSOLUTE;
    for (auto* v : {&rtwoplus, &awork, &rwork, &bn, &tgroup, &igroup}) *v = Array2<double>(S, J);
    for (auto* v : {&an, &cn, &ad, &transb, &b, &d, &oldconc}) *v = Array1<double>(S);
}

// The rows must be taken in rising order with the same `ad`, since each row needs the product of
// the face before it and leaves that of its own.
TransportRow transport_row(const RunState& rs, int i, int last, double& ad) {
    // Tested first because the last row has no segment i + 1 to read; its own area stands in for
    // the face area, and rhs takes it up again in the downstream flux.
    if (i == last) {
        const eq::Row r = eq::last_row(rs.q(i), rs.area(i), rs.qlatin(i), rs.hplusb(i),
                                       rs.hmultb(i), ad);
        return {rs.area(i), r.a, r.transb, r.c};
    }
    const double aface = eq::face_area(rs.hdivf(i), rs.area(i), rs.hdiv(i), rs.area(i + 1));
    const double adnext = eq::dispersion_area(rs.dface(i), aface);
    const eq::Row r =
        i == 1 ? eq::first_row(rs.q(1), rs.area(1), rs.deltax(1), rs.qlatin(1), rs.hdivf(1),
                               rs.hplusf(1), rs.hmultf(1), adnext)
               : eq::interior_row(rs.q(i), rs.area(i), rs.deltax(i), rs.qlatin(i), rs.hadv(i),
                                  rs.hplusb(i), rs.hplusf(i), rs.hmultb(i), rs.hmultf(i), ad,
                                  adnext);
    // Only now, after the row has used the product of face i - 1.
    ad = adnext;
    return {aface, r.a, r.transb, r.c};
}

void transport(const RunState& rs, int last, Array1<double>& aface, Array1<double>& ad,
               Array1<double>& a, Array1<double>& transb, Array1<double>& c) {
    double adface = 0.0;
    for (int i = 1; i <= last; ++i) {
        const TransportRow t = transport_row(rs, i, last, adface);
        // With last = 3, row 1 puts the product of face 1 in ad(1) and ad(2), and row 2 puts that
        // of face 2 in ad(3). The last row stores nothing, which keeps the index within 1..last.
        if (i == 1) ad(1) = adface;
        if (i < last) ad(i + 1) = adface;
        aface(i) = t.aface;
        a(i) = t.a;
        transb(i) = t.transb;
        c(i) = t.c;
    }
}

namespace {

// A steady state counts as reactive here too.
bool reactive(const RunState& rs) { return rs.RUNTYPE != RunType::Conservative; }

// The right-hand side's coefficients of solute j from the old level given
// (E15-E17), with 1/twoplus of the current level.
void old_level(RunState& rs, Terms& t, int j, int last, const Array2<double>& btermsn,
               const Array1<double>& gamman, const Array1<double>& qlatinn,
               const Array2<double>& clatinn, const Array1<double>& arean) {
    const bool react = reactive(rs);
    for (int i = 1; i <= last; ++i) {
        const double alpha = rs.alpha(i), rt = t.rtwoplus(i, j);
        t.bn(i, j) = eq::bn(rs.DTINV, btermsn(i, j), alpha, eq::cold(gamman(i), rt));
        t.tgroup(i, j) = eq::tgroup(alpha, rs.gamma(i), gamman(i), rt);
        // Lateral inflow enters per unit of area, each level with its own flow and area, so
        // neither area may be zero.
        t.igroup(i, j) = eq::igroup(rs.clatin(i, j), rs.qlatin(i) / rs.area(i), clatinn(i, j),
                                    qlatinn(i) / arean(i));
        if (react) t.igroup(i, j) += eq::storage_source(alpha, rs.sgroup2(i, j), rt);
    }
}

}  // namespace

// The old level may be the run state's own current arrays, as in preproc. They are then rewritten
// before old_level reads them, gamma ahead of the solute loop and bterms within it, so both levels
// are the same. Moving old_level up would mix in values from before the call.
void preproc3(RunState& rs, Terms& t, int last, const Array2<double>& btermsn,
              const Array1<double>& gamman, const Array1<double>& qlatinn,
              const Array2<double>& clatinn, const Array1<double>& arean) {
    // The right-hand side's coefficients now come from the level passed in; saven sets the flag
    // again.
    rs.levelsaved = false;
    transport(rs, last, rs.aface, t.ad, rs.a, t.transb, rs.c);
    for (int i = 1; i <= last; ++i)
        rs.gamma(i) = eq::exchange_factor(rs.area(i), rs.alpha(i), rs.DTINV, rs.area2(i));
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        for (int i = 1; i <= last; ++i) {
            const double rt = t.rtwoplus(i, j) =
                1.0 / eq::twoplus(rs.lhat2dt(i, j), rs.lam2dt(i, j), rs.gamma(i));
            rs.bterms(i, j) = eq::bterms(t.transb(i), rs.kd(i, j), rs.sgroup(i, j), rs.lambda(i, j));
            // One array serves all solutes in turn, so decomp must use this diagonal before the
            // next solute overwrites it.
            t.b(i) = eq::diagonal(rs.bterms(i, j), rs.DTINV, rs.alpha(i), eq::cnew(rs.gamma(i), rt));
        }
        old_level(rs, t, j, last, btermsn, gamman, qlatinn, clatinn, arean);
        decomp(rs, t, j, last);
    }
}

// The off-diagonals a and c are common to the solutes; only the diagonal differs, so the
// multipliers and reciprocal pivots are kept per solute and serve every step until the
// coefficients change.
void decomp(RunState& rs, Terms& t, int j, int last) {
    tridiag::factor(last, view(rs.a), view(t.b), view(rs.c), view(t.awork, j), {nullptr},
                    view(t.rwork, j));
}

void substit(RunState& rs, Terms& t, int j, int last) {
    auto& d = t.d;
    // Runs upwards in place: d(i - 1) must already be eliminated, and d(1) stays as it is.
    for (int i = 2; i <= last; ++i) d(i) = tridiag::eliminate(d(i), t.awork(i, j), d(i - 1));
    // from x(last + 1) = 0, with c(last) = 0 (E8)
    double x = 0.0;
    for (int i = last; i >= 1; --i) rs.conc(i, j) = x = tridiag::substitute(d(i), rs.c(i), x, t.rwork(i, j));
}

namespace {

// The right-hand side of solute j from the old level (E18), with the
// boundary terms of both levels (E19, E20) and the old sorbed phase (E12).
template <bool Reactive>
void rhs(RunState& rs, Terms& t, int j, int last) {
    const int N = last;
    const auto& conc = rs.conc;
    const double dx1 = rs.deltax(1), dxN = rs.deltax(N);
    const double usweight =
        eq::usweight(rs.q(1), eq::dispersion_area(rs.dface(1), rs.aface(1)), rs.area(1), dx1);
    // The old level's weight comes from the end values that saven keeps, as the flow may have
    // changed since.
    const double usweightn = eq::usweight(
        rs.qendn[0], eq::dispersion_area(rs.dface(1), rs.afaceendn[0]), rs.arean(1), dx1);
    const double usnew = rs.usconc(rs.JBOUND, j);
    for (int i = 1; i <= N; ++i) {
        // Zero beyond either end keeps the reads within the grid; the boundaries come in through
        // the terms added below.
        const double prev = i > 1 ? conc(i - 1, j) : 0.0, next = i < N ? conc(i + 1, j) : 0.0;
        double d = eq::rhs(t.igroup(i, j), t.tgroup(i, j), rs.conc2(i, j), t.bn(i, j), conc(i, j),
                           t.an(i), prev, t.cn(i), next);
        if (i == 1) d += eq::usterm(usnew, usweight, rs.uscurrent(j), usweightn);
        // The mean of the downstream fluxes at the new and the old level.
        if (i == N)
            d += 0.5 * (eq::dsflux(rs.DSBOUND, rs.q(N), rs.aface(N), rs.area(N), dxN, rs.dface(N)) +
                        eq::dsflux(rs.DSBOUND, rs.qendn[1], rs.afaceendn[1], rs.arean(N), dxN,
                                   rs.dface(N)));
        if constexpr (Reactive)
            d += eq::sorb_terms(rs.sgroup(i, j), rs.lhatdt(i, j), rs.kd(i, j)).sg * rs.sorb(i, j);
        t.d(i) = d;
    }
}

// The storage zone (E11) and the sorbed phase (E12) of solute j at the new
// level, from both levels of the main channel.
template <bool Reactive>
void local_phases(RunState& rs, Terms& t, int j, int last) {
    for (int i = 1; i <= last; ++i) {
        const double rt = t.rtwoplus(i, j), gamman = rs.gamman(i);
        const double lam2dt = Reactive ? rs.lam2dt(i, j) : 0.0;
        const double lhat2dt = Reactive ? rs.lhat2dt(i, j) : 0.0;
        const double sgroup2 = Reactive ? rs.sgroup2(i, j) : 0.0;
        const double old = t.oldconc(i), conc = rs.conc(i, j);
        // Updates conc2 in place from its old value, so rhs must have read it before. The old
        // main-channel concentration has to come from oldconc, as substit has already overwritten
        // conc.
        rs.conc2(i, j) = eq::storage_zone<Reactive>(
            eq::cold(gamman, rt), old, eq::ckeep<Reactive>(gamman, lam2dt, lhat2dt, rt),
            rs.conc2(i, j), eq::csrc(sgroup2, rt), eq::cnew(rs.gamma(i), rt), conc);
        if constexpr (Reactive) {
            const eq::SorbTerms s = eq::sorb_terms(rs.sgroup(i, j), rs.lhatdt(i, j), rs.kd(i, j));
            rs.sorb(i, j) = eq::sorbed(s.sorbkeep, rs.sorb(i, j), s.ksorb, old, conc);
        }
    }
}

template <bool Reactive>
void step(RunState& rs, Terms& t, int last) {
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        // Saved before substit writes the new level over conc; local_phases needs both.
        for (int i = 1; i <= last; ++i) t.oldconc(i) = rs.conc(i, j);
        rhs<Reactive>(rs, t, j, last);
        substit(rs, t, j, last);
        local_phases<Reactive>(rs, t, j, last);
        // Last, because rhs still needs the boundary concentration of the old level; from here on
        // the present one is the old one for the next step.
        rs.uscurrent(j) = rs.usconc(rs.JBOUND, j);
    }
}

}  // namespace

void conser(RunState& rs, Terms& t, int last) { step<false>(rs, t, last); }

void react(RunState& rs, Terms& t, int last) { step<true>(rs, t, last); }

// Makes the current level the old one without a new factorisation: awork, rwork and rtwoplus stay
// valid, as the current coefficients do not change. rhs reads an, cn and the end values set here,
// so a step needs them in place.
void saven(RunState& rs, Terms& t, int last) {
    for (int i = 1; i <= last; ++i) {
        t.an(i) = rs.a(i);
        rs.arean(i) = rs.area(i);
        t.cn(i) = rs.c(i);
        rs.gamman(i) = rs.gamma(i);
        rs.qlatinn(i) = rs.qlatin(i);
        for (int j = 1; j <= rs.NSOLUTE; ++j) {
            rs.btermsn(i, j) = rs.bterms(i, j);
            rs.clatinn(i, j) = rs.clatin(i, j);
        }
    }
    // Flow and face area of the old level are needed only in the two boundary terms, hence just
    // the ends.
    rs.qendn = {rs.q(1), rs.q(last)};
    rs.afaceendn = {rs.aface(1), rs.aface(last)};
    // Must follow the copies above, which it reads as the old level. Both levels are now equal, so
    // the coefficients hold for further steps for as long as flow and inflow stay the same.
    for (int j = 1; j <= rs.NSOLUTE; ++j)
        old_level(rs, t, j, last, rs.btermsn, rs.gamman, rs.qlatinn, rs.clatinn, rs.arean);
    rs.levelsaved = true;
}

}  // namespace plain
