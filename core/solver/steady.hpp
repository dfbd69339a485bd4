#pragma once
#include "runstate.hpp"

// `last`: the last segment of the model domain (see solver/setup.hpp).

// The steady-state solution: ssdiff, then ssconc. Writes conc, conc2 and sorb
// of segments 1..last.
void steady(RunState& rs, int last);
// From the flow, the grid factors, the storage-zone and decay parameters and the
// first boundary value: the steady-state system of every solute, solved by matrix
// into conc.
void ssdiff(RunState& rs, int last);
// Storage-zone and sorbed concentrations (conc2, sorb) in equilibrium with conc.
void ssconc(RunState& rs, int last);
// Solves the steady-state tridiagonal system of solute j (rs.work.ss_a, ss_b, ss_c,
// ss_d) into conc by the solver's kernel; overwrites ss_b, ss_d and ss_awork.
void matrix(RunState& rs, int j, int last);
