#pragma once
// The terms of the difference equations that the steady state, the
// coefficients and the saved previous level share, each written once.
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

// The right-hand-side coefficients of the old level, bn, tgroup and igroup,
// from the current coefficients and the previous-level values given; with
// them the step's old-level terms (rs.oldterms) and boundary weights.
void oldlevel(RunState& rs, int last, const Array2<double>& btermsn, const Array1<double>& gamman,
              const Array1<double>& qlatinn, const Array2<double>& clatinn,
              const Array1<double>& arean);

// The step's terms that change with the new level only (rs.newterms), after
// the factorisation has stored the reciprocal pivots there.
void newlevel(RunState& rs, int last);

// Layout of the step's terms: per segment one record, each term with the
// solutes side by side (term t of solute j at t*NSOLUTE + j - 1).
namespace stepterms {
// old level, rs.oldterms: the right-hand side's constant source and the
// old-level parts of the storage-zone and sorbed-phase updates
enum Old { SRC, COLD, CKEEP, CSRC, KSORB, SORBKEEP };
constexpr int OLD_CONSERVATIVE = 3, OLD_REACTIVE = 6;
// new level, rs.newterms: reciprocal pivots and the factors of the new
// main-channel concentration in the storage-zone and sorbed-phase updates
enum New { R, CNEW, KSORBNEW };
constexpr int NEW_CONSERVATIVE = 2, NEW_REACTIVE = 3;

inline bool reactive(const RunState& rs) { return rs.RUNTYPE != "Conservative"; }
inline int nold(const RunState& rs) { return reactive(rs) ? OLD_REACTIVE : OLD_CONSERVATIVE; }
inline int nnew(const RunState& rs) { return reactive(rs) ? NEW_REACTIVE : NEW_CONSERVATIVE; }

// term t of solute j along the segments
inline View1<double> term(Array1<double>& rec, int nterms, int nsolute, int t, int j) {
    return {rec.data() + t * nsolute + (j - 1), static_cast<std::ptrdiff_t>(nterms) * nsolute};
}
}  // namespace stepterms
