#pragma once
// The terms of the difference equations that the steady state, the
// coefficients and the saved previous level share, each written once.
#include <type_traits>

#include "arrays.hpp"
#include "runstate.hpp"

// Half the transport operator (advection, dispersion, lateral-inflow loss)
// of the current flow, rows 1..last: face areas `aface`, dispersion-area
// products `ad` (face i-1 at position i), lower and upper diagonals `a`,
// `c`, and the spatial part of the diagonal `transb`. The time step takes
// it as it is (Crank-Nicolson weight), the steady state twice.
void transport(const RunState& rs, int last, Array1<double>& aface, Array1<double>& ad,
               Array1<double>& a, Array1<double>& transb, Array1<double>& c);

// Weight of the upstream boundary concentration in row 1 of the full
// operator: advection and dispersion through the upstream face of segment 1
// (dispersion-area product `ad` over the half-segment distance).
inline double usweight(double q, double ad, double area, double deltax) {
    return 2.0 * ad / (deltax * deltax * area) + q / (deltax * area);
}

// The downstream dispersive flux DSBOUND and its advective counterpart in
// row `last` of the full operator; zero without a flux, so that a last reach
// without dispersion gives no 0/0.
inline double dsflux(double DSBOUND, double q, double aface, double area, double deltax,
                     double dface) {
    if (DSBOUND == 0.0) return 0.0;
    return DSBOUND * aface / (deltax * area) - DSBOUND * q / (2.0 * dface * area);
}

// The previous-level values that the right-hand side is built from: at
// set-up and in the fit the current arrays, at a flow change the saved ones.
struct Level {
    const Array2<double>& btermsn;
    const Array1<double>& gamman;
    const Array1<double>& qlatinn;
    const Array2<double>& clatinn;
    const Array1<double>& arean;
};

// Row i of the right-hand-side coefficients of the old level, bn, tgroup and
// igroup, and with them the step's old-level terms, for the L solutes from
// j0 + 1 on: `rec` is segment i's record in rs.oldterms. Needs gamma,
// rtwoplus and qlatinarea of the current level; `Reactive` unless the run is
// conservative.
template <int L, bool Reactive>
void oldlevel_row(RunState& rs, int i, const Level& old, double* rec, int j0);

// The weights of the upstream and the downstream boundary rows of the step
// (usweight, usweightn, dsterms): the new level and the one saved by saven.
void boundary_weights(RunState& rs, int last, const Array1<double>& arean);

// Layout of the step's terms: per segment one record, each term with the
// solutes side by side (term t of solute j at t*NSOLUTE + j - 1).
namespace stepterms {
// old level, rs.oldterms (preproc3, saven): the right-hand side's constant
// source and the old-level parts of the storage-zone update
enum Old { SRC, COLD, CKEEP, CSRC };
constexpr int OLD_CONSERVATIVE = 3, OLD_REACTIVE = 4;
// new level, rs.newterms (preproc3; KSORBNEW preproc2): reciprocal pivots and
// the factors of the new main-channel concentration in the storage-zone and
// sorbed-phase updates
enum New { R, CNEW, KSORBNEW };
constexpr int NEW_CONSERVATIVE = 2, NEW_REACTIVE = 3;
// rs.sorbterms of a reactive run (preproc2): the old-level part of the
// sorbed-phase update, which does not change with the flow
enum Sorb { KSORB, SORBKEEP };
constexpr int NSORB = 2;

inline bool reactive(const RunState& rs) { return rs.RUNTYPE != RunType::Conservative; }
inline int nold(const RunState& rs) { return reactive(rs) ? OLD_REACTIVE : OLD_CONSERVATIVE; }
inline int nnew(const RunState& rs) { return reactive(rs) ? NEW_REACTIVE : NEW_CONSERVATIVE; }

// term t of solute j along the segments
inline View1<double> term(Array1<double>& rec, int nterms, int nsolute, int t, int j) {
    return {rec.data() + t * nsolute + (j - 1), static_cast<std::ptrdiff_t>(nterms) * nsolute};
}

// The solutes go side by side in groups of up to three (all of them with
// the limits of both programs): calls f(L, j0) for each group, solutes j0 + 1
// to j0 + L, with L as a constant (std::integral_constant) so that the loops
// over the solutes of a segment unroll.
template <class F>
void for_groups(int nsolute, F&& f) {
    for (int j0 = 0; j0 < nsolute; j0 += 3) {
        switch (nsolute - j0) {
            case 1: f(std::integral_constant<int, 1>{}, j0); break;
            case 2: f(std::integral_constant<int, 2>{}, j0); break;
            default: f(std::integral_constant<int, 3>{}, j0); break;
        }
    }
}
}  // namespace stepterms

template <int L, bool Reactive>
inline void oldlevel_row(RunState& rs, int i, const Level& old, double* rec, int j0) {
    using namespace stepterms;
    const int K = rs.NSOLUTE;
    const double DTINV = rs.DTINV, alpha = rs.alpha(i), gamma = rs.gamma(i), gamman = old.gamman(i);
    const double qlatin_area = rs.qlatinarea(i), qlatinn_arean = old.qlatinn(i) / old.arean(i);
    rec += j0;
    for (int j = j0 + 1; j <= j0 + L; ++j, ++rec) {
        const double rtwoplus = rs.rtwoplus(i, j);
        rs.bn(i, j) = DTINV - old.btermsn(i, j) - 0.5 * alpha * (1.0 - gamman * rtwoplus);
        rs.tgroup(i, j) = 0.5 * alpha * (4.0 + gamma - gamman) * rtwoplus;
        rs.igroup(i, j) = 0.5 * (rs.clatin(i, j) * qlatin_area + old.clatinn(i, j) * qlatinn_arean);
        rec[COLD * K] = gamman * rtwoplus;
        if constexpr (!Reactive) {
            rec[SRC * K] = rs.igroup(i, j);
            rec[CKEEP * K] = (2.0 - gamman) * rtwoplus;
        } else {
            // with the storage-zone sorption source
            const double sgroup2 = rs.sgroup2(i, j);
            rec[SRC * K] = rs.igroup(i, j) + alpha * sgroup2 * rtwoplus;
            rec[CKEEP * K] = (2.0 - gamman - rs.lam2dt(i, j) - rs.lhat2dt(i, j)) * rtwoplus;
            rec[CSRC * K] = 2.0 * sgroup2 * rtwoplus;
        }
    }
}

// for_groups, with whether the run is reactive as a constant too:
// f(L, reactive, j0).
template <class F>
void with_lanes(const RunState& rs, F&& f) {
    const bool react = stepterms::reactive(rs);
    stepterms::for_groups(rs.NSOLUTE, [&](auto lanes, int j0) {
        if (react)
            f(lanes, std::true_type{}, j0);
        else
            f(lanes, std::false_type{}, j0);
    });
}
