#pragma once
#include <string_view>

#include "runstate.hpp"

// The pieces of a simulation that tavo and tavofit share: the set-up of the
// model once the input files are open, the checks of a run's length and of
// its values, and the time loop.

// The set-up steps after the run's files are open: the reaction arrays
// cleared (init), the parameter file and the head of the flow file (input),
// the run type (settype), the flow on the segments (flowinit, or qweights and
// qainit), check_run_length, and the coefficients and change schedule
// (preproc) over the whole stream.
void modelsetup(RunState& rs);

// The most time steps a dynamic run may take: far beyond any study, and a
// run of this length over the largest grid already takes days.
inline constexpr long long MAXSTEPS = 100'000'000;

// A dynamic run whose step count lies outside the 32-bit range, exceeds
// MAXSTEPS, or whose clock would reach the never time of the change schedule
// stops with a fatal input report. Nothing for a steady-state run.
void check_run_length(RunState& rs);

// Stops the run with a RunError naming time, solute, phase and segment when a
// concentration of the first NSEG segments is infinite or not a number.
void check_finite(RunState& rs);

// Number of print intervals of a dynamic run: n = (TFINAL - TIME) / TSTEP
// cut toward zero, then (n + 1) / NSTEP + 1 with the same integer division.
long long ninterval(double TFINAL, double TIME, double TSTEP, int NSTEP);

// The clock at the end of the last step of a dynamic run [hr].
double runend(const RunState& rs);

// The time loop of a dynamic run over the whole stream, from TIME: for each
// print interval NSTEP steps (dynamic), then one record per solute (output),
// after check_run_length, with check_finite before every record.
// On a terminal, standard error shows "`program`: simulated time ...".
// Shared by tavo and by the final run of tavofit.
void timeloop(RunState& rs, std::string_view program);
