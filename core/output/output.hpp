#pragma once
#include "runstate.hpp"

// After the initial condition, before the first step: reads the names of the
// solute (and, with ISORB = 1, sorbed) output files from the control file,
// refuses a blank name or one that would replace a file of the run before
// creating any, then creates them (units.out, units.sorbout, outname,
// sorbname) and lists them in echo.out.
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
