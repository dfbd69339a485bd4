#pragma once
#include "runstate.hpp"

// `last`: the last segment of the model domain (see solver/setup.hpp).

// Carries out the change named by NEXTCHANGE and schedules the next one.
// `time` is the clock: the end of the step about to be computed.
void update(RunState& rs, double time, int last);
// A flow change: the next flow set read and interpolated to the segments, flux
// boundary values divided by the new upstream flow, TQNEXT advanced.
void qchange(RunState& rs, int last);
// A boundary change: JBOUND advanced or the boundary value interpolated to `time`
// (usconc), TBCNEXT advanced.
void bcchange(RunState& rs, double time);

inline double yinterp(double x, double x1, double x2, double y1, double y2) {
    return y1 + (x - x1) / (x2 - x1) * (y2 - y1);
}
