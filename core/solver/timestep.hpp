#pragma once
#include "runstate.hpp"

// `last`: the last segment of the model domain (see solver/setup.hpp).

// One print interval: NSTEP steps of TSTEP, each preceded by the changes that have
// fallen due (update, with the misalignment warning) and followed by saven under
// unsteady flow. Advances TIME.
void dynamic(RunState& rs, int last);
// One step of the time loop, for dynamic and the fit's dynamic run (dynamic2):
// the clock `time` advanced by TSTEP, every change due by then (update; with
// `warn`, the misalignment warning in echo.out), the step (conser or react),
// and saven under unsteady flow.
void timestep(RunState& rs, double& time, int last, bool warn);
// One step of a conservative run, after preproc3 and saven: from the old conc, conc2,
// the coefficients and the step's terms, conc and conc2 of every solute at the new
// level; uscurrent takes the boundary value of the new level.
void conser(RunState& rs, int last);
// One step of a reactive run: as conser, and sorb at the new level.
// Both, and saven, take the plain step (solver/plain_step.hpp) for a run
// state with plain terms (rs.plain).
void react(RunState& rs, int last);
// Before the first step and after each step under unsteady flow: saves the current
// coefficients and flow as the previous time level (an, cn in their records, arean,
// gamman, qlatinn, btermsn, clatinn, qendn, afaceendn) and rebuilds the terms of the
// old level from them (bn in the step's records, the stretches anew with their terms,
// the boundary weights). Does nothing when the level saved last is still the current
// one (no preproc3 since).
void saven(RunState& rs, int last);
