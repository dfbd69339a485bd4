#pragma once
#include "runstate.hpp"

// The three phases of a simulation run.
void maininit(RunState& rs);
// The set-up steps that read and check the inputs, up to the coefficients;
// maininit after the echo header, and --check, which writes no file.
void readinputs(RunState& rs);
// The clock at the end of the last step of a dynamic run [hr].
double runend(const RunState& rs);
void mainrun(RunState& rs);

// Number of print intervals of a dynamic run: n = (TFINAL - TIME) / TSTEP
// cut toward zero, then (n + 1) / NSTEP + 1 with the same integer division.
long long ninterval(double TFINAL, double TIME, double TSTEP, int NSTEP);
