#pragma once
#include "runstate.hpp"

// `last`: the last segment of the model domain (see solver/setup.hpp).

// The steady-state solution: ssdiff, then ssconc. Writes conc, conc2 and sorb
// of segments 1..last.
void steady(RunState& rs, int last);
// The steady-state difference equations of every solute, solved by matrix into conc.
void ssdiff(RunState& rs, int last);
// Storage-zone and sorbed concentrations (conc2, sorb) in equilibrium with conc.
void ssconc(RunState& rs, int last);
// Solves the steady-state tridiagonal system of solute j (rs.work.ss_*) into conc.
void matrix(RunState& rs, int j, int last);
