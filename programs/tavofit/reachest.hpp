#pragma once
#include <ostream>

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
