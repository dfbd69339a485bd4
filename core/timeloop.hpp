#pragma once
#include <string_view>

#include "runstate.hpp"

// Number of print intervals of a dynamic run: n = (TFINAL - TIME) / TSTEP
// cut toward zero, then (n + 1) / NSTEP + 1 with the same integer division.
long long ninterval(double TFINAL, double TIME, double TSTEP, int NSTEP);

// The clock at the end of the last step of a dynamic run [hr].
double runend(const RunState& rs);

// The time loop of a dynamic run over the whole stream, from TIME: for each
// print interval NSTEP steps (dynamic), then one record per solute (output).
// On a terminal, standard error shows "`program`: simulated time ...".
// Shared by tavo and by the final run of tavofit.
void timeloop(RunState& rs, std::string_view program);
