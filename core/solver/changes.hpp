#pragma once
#include "runstate.hpp"

// Carries out the change named by NEXTCHANGE and schedules the next one.
// `time` is the clock: the end of the step about to be computed.
void update(RunState& rs, double time);
void qchange(RunState& rs);
void bcchange(RunState& rs, double time);

inline double yinterp(double x, double x1, double x2, double y1, double y2) {
    return y1 + (x - x1) / (x2 - x1) * (y2 - y1);
}
