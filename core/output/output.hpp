#pragma once
#include <vector>

#include "output/outnames.hpp"
#include "runstate.hpp"

// Reads the names of the solute (and, with ISORB = 1, sorbed) output files
// from the control file into units.outnames40, once; returns them as planned
// outputs (without trailing blanks). On an early end of the control file,
// with `echo_on_error`, echo.out first lists the names read, as openfile2 does.
std::vector<PlannedOutput> readnames2(RunState& rs, bool echo_on_error);

// Stops the run (Output File Cannot Be Created) at the first of `outputs`
// that surely cannot be created: a blank name, a directory, a name in a
// directory that does not exist; with `echo`, after the solute names before it.
void refuse_uncreatable(RunState& rs, const std::vector<PlannedOutput>& outputs, bool echo);

// Throws write_failure when a write of an output file of the run or of
// echo.out has failed (no system call: the streams keep the failure).
void check_outputs_written(RunState& rs);

// After the initial condition, before the first step: reads the names of the
// solute (and, with ISORB = 1, sorbed) output files from the control file
// (readnames2), refuses one that may not be written (outnames.hpp) or cannot
// be created before creating any, then creates them (units.out,
// units.sorbout, outname, sorbname) and lists them in echo.out. Names read
// and checked earlier (tavofit, before its fit) are not checked again.
void openfile2(RunState& rs);
// After openfile2: writes the print-location table (prtloc, prtseg, prtwt, q)
// to echo.out and, for a dynamic run, per solute the initial concentrations
// at the print locations, writing them as the first record of each output
// file (output).
void outinit(RunState& rs);
// After each print interval of a dynamic run (and in outinit): one record for
// solute j at the current TIME, the concentrations interpolated to the print
// locations (conc, with PRTOPT 2 conc2; sorb to the sorbed file); the values at
// the print locations are left in work1 (main channel) and work2 (storage zone).
void output(RunState& rs, int j, Array1<double>& work1, Array1<double>& work2);
// Steady-state runs, after outinit: the profile of each solute, one record per
// segment (dist, conc, with PRTOPT 2 conc2; sorb to the sorbed file).
void outputss(RunState& rs);
