#pragma once
#include "runstate.hpp"

void inputq(RunState& rs);     // flow file from its first record
void qsteady(RunState& rs);    // steady flow records
void qunsteady(RunState& rs);  // NFLOW, the locations and set 1
void readq(RunState& rs);      // the next set of an unsteady flow file
void qweights(RunState& rs);   // segments between flow locations
// The current flow set interpolated to segments 1..last (q, area, qlatin, clatin).
void qainit(RunState& rs, int last);
void flowinit(RunState& rs);   // steady water balance

inline double wtavg(double w, double x, double y) { return (0.5 - w) * x + (0.5 + w) * y; }
