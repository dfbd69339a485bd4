#pragma once
// The plain step: the coefficients of the time step, their factorisation,
// the step and the saved previous level, written from the equations of
// solver/equations.hpp (docs/model.md, "Difference equations", E5-E22) with
// plain arrays, one solute at a time, each term in an array of its own name.
//
// The fast step (solver/kernel/) computes the same equations from the same
// functions, rearranged for speed (its terms combined per stretch of the
// stream, the solutes side by side, the coefficients block by block). It must
// agree with this step: tests/solver/agreement_test.cpp holds every step of
// the two to the bound it states. A run state that holds plain terms
// (rs.plain) takes this step in place of the fast one, in preproc3, saven,
// conser and react; a build with TAVO_PLAIN_STEP gives every run state
// plain terms, so that the programs run on this step alone.
#include "arrays.hpp"
#include "limits.hpp"

struct RunState;

namespace plain {

// Whether the build sends every run to the plain step (TAVO_PLAIN_STEP).
#ifdef TAVO_PLAIN_STEP
inline constexpr bool BUILT = true;
#else
inline constexpr bool BUILT = false;
#endif

// The coefficients of the plain step that the run state does not hold
// (a, c, aface, gamma and bterms it does), by segment and solute.
struct Terms {
    explicit Terms(const ModelLimits& lim);
    Array2<double> rtwoplus;  // 1/twoplus (E10)
    Array2<double> awork;     // multipliers of the factorisation (E21)
    Array2<double> rwork;     // reciprocal pivots of the factorisation (E21)
    Array2<double> bn;        // factor of the old concentration (E15)
    Array2<double> tgroup;    // factor of the old storage-zone concentration (E16)
    Array2<double> igroup;    // lateral inflow of both levels (E17), with the storage source
    Array1<double> an, cn;    // the lower and upper diagonals of the old level
    // work arrays: the transport rows (preproc3), one solute's diagonal
    // (decomp), its right-hand side and old concentrations (the step)
    Array1<double> ad, transb, b, d, oldconc;
};

// The transport rows 1..last of the run state's flow (E5-E8), row i.
// `ad` carries the dispersion-area product from row to row: on entry that of
// face i-1 (not read for i = 1), on return that of face i (unchanged for i =
// last).
struct TransportRow {
    double aface, a, transb, c;
};
TransportRow transport_row(const RunState& rs, int i, int last, double& ad);
// The rows 1..last in arrays, with the dispersion-area products `ad` (face
// i-1 at position i, ad(1) = ad(2)); the steady state takes them too.
void transport(const RunState& rs, int last, Array1<double>& aface, Array1<double>& ad,
               Array1<double>& a, Array1<double>& transb, Array1<double>& c);

// preproc3 on the plain path: the transport rows into a, c, aface, gamma
// (E5-E9), then for each solute bterms, the diagonal and the right-hand
// side's coefficients from the old level given (E10, E13-E17), and decomp.
void preproc3(RunState& rs, Terms& t, int last, const Array2<double>& btermsn,
              const Array1<double>& gamman, const Array1<double>& qlatinn,
              const Array2<double>& clatinn, const Array1<double>& arean);
// Factorises the system of solute j, diagonal t.b (E21).
void decomp(RunState& rs, Terms& t, int j, int last);
// Solves the system of solute j for the right-hand side t.d (E22): writes
// conc(., j), overwrites d.
void substit(RunState& rs, Terms& t, int j, int last);
// One step of every solute: the right-hand side (E18-E20), substit, the
// storage zone (E11) and in a reactive run the sorbed phase (E12).
void conser(RunState& rs, Terms& t, int last);
void react(RunState& rs, Terms& t, int last);
// The current level saved as the previous one, and the right-hand side's
// coefficients from it.
void saven(RunState& rs, Terms& t, int last);

}  // namespace plain
