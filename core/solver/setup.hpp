#pragma once

#include "arrays.hpp"
#include "runstate.hpp"

// `last` is the last segment of the model domain: NSEG for a simulation,
// the end of the fit's domain (seglast) while tavofit fits a reach. The
// downstream boundary lies at that segment; segments below it are not read
// or written.

// Set-up, before the parameter file is read: clears the decay and sorption arrays.
void init(RunState& rs);
// The run type from the options and the time step.
RunType settype(int IDECAY, int ISORB, double TSTEP);
// Set-up, after the flow: checks the grid, sets DTINV, the boundary sentinel and
// the first change times, then preproc1..3 and setstop.
void preproc(RunState& rs, int last);
// Set-up: the face dispersion dface and the grid factors hplus*, hmult*, hdiv*, hadv
// from deltax and disp.
void preproc1(RunState& rs, int last);
// Set-up and each fit evaluation: the reaction factors lam2dt, lhatdt, lhat2dt,
// sgroup, sgroup2 from the decay and sorption arrays and DTINV. Needs RUNTYPE.
void preproc2(RunState& rs, int last);
// Set-up, every flow change and each fit evaluation: from the flow, the grid and the
// reaction factors, block by block: the coefficients a, c, aface, gamma, bterms
// that saven reads; in the step's records (rs.records) per segment the factors of
// every solute (multipliers and reciprocal pivots, the rows of E21, the solutes
// side by side), bn and cold, each record written whole (straight to memory when
// the records outgrow the caches); the stretches (rs.stretchfirst, nstretch) with
// their terms (tgroup, igroup, the storage zone's and, in a reactive run, the
// sorbed phase's) in the stretch records; and the boundary weights. The five
// arrays are the previous-time-level values of the right-hand side. Marks the
// previous level as not saved. A run state with plain terms (rs.plain) takes
// the plain step's preproc3 instead (solver/plain_step.hpp).
void preproc3(RunState& rs, int last, const Array2<double>& btermsn,
              const Array1<double>& gamman, const Array1<double>& qlatinn,
              const Array2<double>& clatinn, const Array1<double>& arean);
// Starts the change schedule from the time `start`: the first boundary
// condition in force (JBOUND = 1), the first boundary and flow changes, and
// setstop. Called by preproc and by each model run of the fit (setup3).
void startschedule(RunState& rs, double start);
// Starts the change schedule from the time `start`: the first boundary
// condition in force (JBOUND = 1), the first boundary and flow changes, and
// setstop. Called by preproc and by each model run of the fit (setup3).
void startschedule(RunState& rs, double start);
// Chooses the next change (TNEXT, NEXTCHANGE) from TQNEXT and TBCNEXT.
void setstop(RunState& rs);
