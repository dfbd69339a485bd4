#pragma once
#include "runstate.hpp"

// In input, after the print locations: reads QSTEP from the first record of
// the flow file, echoes the flow option, then reads the steady flow (qsteady)
// or the flow locations and set 1 (qunsteady, QSTART = qloc(1)).
void inputq(RunState& rs);
// Steady flow: reads QSTART and per reach the lateral inflow, outflow, area and
// inflow concentrations into every segment of the reach (qlatin, qlatout,
// area, clatin), with their echo; an area not above zero is a fatal report.
void qsteady(RunState& rs);
// Unsteady flow: reads NFLOW and the flow locations (flowloc), which must
// ascend, then set 1 (readq), with their echo.
void qunsteady(RunState& rs);
// At the start and at every flow change: reads the next flow set at the flow
// locations (qlatloc, qloc, arealoc, clatloc) into buffers sized at the start;
// an area not above zero, or with IBOUND 2 a flow that the mass fluxes cannot
// be divided by, is a fatal report.
void readq(RunState& rs);
// Unsteady flow, after input and distance: places every segment centre between
// two flow locations (qindex, qwt, usdist, dsdist); the first location must be
// XSTART and the last at or below the last centre, else a fatal report.
void qweights(RunState& rs);
// After qweights and after every readq: the current flow set interpolated to
// segments 1..last (q, area, qlatin, clatin); a channel flow that is not a
// finite number is a fatal report.
void qainit(RunState& rs, int last);
// Steady flow, after input: the channel flow q of every segment from QSTART
// and the lateral flows (water balance); a flow that is not finite is a fatal report.
void flowinit(RunState& rs);

// The average of x and y weighted by w in [-0.5, 0.5] (0: the mean, 0.5: y).
inline double wtavg(double w, double x, double y) { return (0.5 - w) * x + (0.5 + w) * y; }
