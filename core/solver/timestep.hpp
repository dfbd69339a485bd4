#pragma once
#include "runstate.hpp"

// `last`: the last segment of the model domain (see solver/setup.hpp).

// One print interval: NSTEP steps of TSTEP, each preceded by the changes that have
// fallen due (update, with the misalignment warning) and followed by saven under
// unsteady flow. Advances TIME.
void dynamic(RunState& rs, int last);
// One step of a conservative run: conc and conc2 of every solute at the new level.
void conser(RunState& rs, int last);
// One step of a reactive run: conc, conc2 and sorb of every solute at the new level.
void react(RunState& rs, int last);
// Solves the system of solute j for the right-hand side rs.work.d with the stored
// factors awork and bwork; writes conc.
void substit(RunState& rs, int j, int last);
// Saves the current coefficients and flow as the previous time level (an, cn, arean,
// gamman, qlatinn, btermsn, clatinn, qendn, afaceendn) and the terms built from them
// (bn, tgroup, igroup).
void saven(RunState& rs, int last);
