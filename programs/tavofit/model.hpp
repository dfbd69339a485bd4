#pragma once
// The model routine of the fit: one complete simulation per trial vector, on
// segments 1..seglast and, in a dynamic run, up to tfit.
#include <ostream>

#include "fitstate.hpp"
#include "runstate.hpp"

// One evaluation for the engine: PAR(1..NPAR) the trial vector, pv(1..N) the
// predicted values to fill, WT(1..N) the engine's weights (revised when
// IWEIGHT is 1). XM, M and IXM are the engine's copy of the observations'
// independent variable, which the model takes from fs.obs.
void tavorun(RunState& rs, FitState& fs, const double* PAR, int NPAR, const double* XM, int N,
             int M, int IXM, double* pv, double* WT);

// The model run of one evaluation without its bookkeeping (no weight revision,
// no trace record): false, with the flag values in pv, when okparam refuses PAR.
bool evaluate(RunState& rs, FitState& fs, const double* PAR, double* pv);

// The trial values of the estimated parameters, one record of the parameter
// estimates file.
void trace(RunState& rs, const Settings& set, const double* PAR, int NPAR);
void trace(std::ostream& os, const Settings& set, const double* PAR, int NPAR);

// The dynamic model run of one evaluation; picks up the predicted values.
void dynamic2(RunState& rs, FitState& fs, double* pv);

// A model run from its start on segments 1..last: for a dynamic run the flow
// back at set 1 (setup2, unsteady flow only), the coefficients and the
// schedule at the start (setup3) and the level saved (saven); then the steady
// state, the result of a steady-state run and the initial condition of a
// dynamic one. Used by every evaluation and by the final run.
void restart(RunState& rs, int last);

// Unsteady flow back to set 1 of the flow file, on segments 1..last.
void setup2(RunState& rs, int last);

// The coefficients rebuilt from the current parameters, and the boundary
// state and the change schedule back at the start of the run.
void setup3(RunState& rs, int last);
