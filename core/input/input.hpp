#pragma once
#include "runstate.hpp"

// The parameter file in its fixed order, with the head of the flow file
// before the upstream boundary conditions.
void input(RunState& rs);
void input1(RunState& rs);  // simulation control
void input2(RunState& rs);  // reaches and segments
void input3(RunState& rs);  // solute count, decay and sorption options
void input4(RunState& rs);  // decay coefficients
void input5(RunState& rs);  // sorption parameters
void input6(RunState& rs);  // print locations
void input7(RunState& rs);  // upstream boundary conditions

// Segment-centre distances into rs.dist.
void distance(RunState& rs);
// Places the requested print locations reqloc[0..NPRINT-1] (locations 1..NPRINT)
// on the grid (prtseg, prtwt, prtloc); computes dist first; may move entries
// of reqloc to dist(1) with a warning in echo.out.
void weights(RunState& rs, double* reqloc);
