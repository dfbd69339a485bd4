#pragma once
#include "fitstate.hpp"
#include "runstate.hpp"

// Reads the estimation settings file (open on rs.units.settings) into `set`,
// echoing every value and the "Model Parameters" table; a weight revision
// option other than 0 or 1 is a fatal input error. NPAR is 10.
void starinit(RunState& rs, Settings& set, int NPAR);
