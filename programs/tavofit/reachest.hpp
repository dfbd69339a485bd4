#pragma once
#include "fitstate.hpp"
#include "runstate.hpp"

// The fit, reach by reach from upstream: each reach's observations are read;
// a reach with observations is fitted together with the reaches without
// observations above it, and the estimates are written into its segments.
// Closes the observed data, parameter estimates and engine report files.
void reachest(RunState& rs, FitState& fs);

// The domain end of a fit of reach r: 15 segments below it, within the stream.
int fitend(const RunState& rs, int r);
