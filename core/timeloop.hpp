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

// The check before each record of a time loop (one per run, around each
// dynamic over the whole stream), which searches the values with
// check_finite only where a step may have made one that is not finite.
// The steps add and multiply finite numbers, the old level and the
// coefficients (which come, by the same operations, from input that the
// readers take only finite). These give a value that is not finite only by
// an overflow, an invalid operation or a division by zero, whose flags the
// processor raises as it computes, at no cost, and keeps until cleared. And
// a value of the old level that is not finite leaves the main channel's
// first segment so: each segment's right-hand side takes its three phases
// times a factor (an infinity times zero is not a number), the forward sweep
// carries it down to the last row and the backward sweep up to the first.
// So the values are searched at the first record (what the set-up made), at
// every record once a flag has been raised in the steps of an interval, and
// when conc(1, j) of a solute is not finite.
class RecordCheck {
public:
    // Before the steps of a print interval: the flags cleared.
    void before_steps();
    // After them, before the record: check_finite(rs) where needed, which
    // throws its report. Returns whether it searched.
    bool before_record(RunState& rs);

private:
    bool searched_ = false;  // a record searched, and found finite
    bool flagged_ = false;   // a flag raised in the steps of an interval
};

// Number of print intervals of a dynamic run: n = (TFINAL - TIME) / TSTEP
// cut toward zero, then (n + 1) / NSTEP + 1 with the same integer division.
long long ninterval(double TFINAL, double TIME, double TSTEP, int NSTEP);

// The clock at the end of the last step of a dynamic run [hr].
double runend(const RunState& rs);

// The time loop of a dynamic run over the whole stream, from TIME: for each
// print interval NSTEP steps (dynamic), then one record per solute (output),
// after check_run_length, with the RecordCheck before every record.
// On a terminal, standard error shows "`program`: simulated time ...".
// Shared by tavo and by the final run of tavofit.
void timeloop(RunState& rs, std::string_view program);
