#pragma once
#include "runstate.hpp"

// The three phases of a simulation run.
void maininit(RunState& rs);
void mainrun(RunState& rs);

// Number of print intervals of a dynamic run: n = (TFINAL - TIME) / TSTEP
// cut toward zero, then (n + 1) / NSTEP + 1 with the same integer division.
long long ninterval(double TFINAL, double TIME, double TSTEP, int NSTEP);
