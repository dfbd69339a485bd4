#pragma once
#include <ostream>
#include <vector>

#include "fitstate.hpp"
#include "runstate.hpp"

// The fit, reach by reach from upstream: each reach's observations are read;
// a reach with observations is fitted together with the reaches without
// observations above it, and the estimates are written into its segments.
// Closes the observed data, parameter estimates and engine report files.
void reachest(RunState& rs, FitState& fs);

// The domain end of a fit of reach r: 15 segments below it, within the stream.
int fitend(const RunState& rs, int r);

// The records written around the fit of reach r: the line of the engine
// report before it, the heading of the parameter estimates file with the
// column headings of the estimated parameters, and after it the table of
// their values.
void report_line(std::ostream& report, int r);
void estimation_heading(std::ostream& estimates, const Settings& set, int r);
void estimates_table(std::ostream& estimates, const Settings& set, int r, const double* PAR,
                     int NPAR);

// Why parameter j (1..10) has no effect on the model's predicted values, as
// far as the run's options tell; PAR the vector it was held in.
const char* without_effect(const RunState& rs, const Settings& set, const double* PAR, int j);

// After the table of the estimates: a note for each parameter the engine held
// at its starting value because it had no effect, with the reason.
void held_lines(std::ostream& estimates, const RunState& rs, const Settings& set,
                const double* PAR, const std::vector<int>& held);
