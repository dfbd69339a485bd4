#pragma once
#include "runstate.hpp"
#include "timeloop.hpp"

// The three phases of a simulation run (closef the third); in a namespace of
// their own, so that tavofit's phases of the same names can be linked beside
// them (the Python package holds both).
namespace tavo {
void maininit(RunState& rs);
// The set-up steps that read and check the inputs, up to the coefficients;
// maininit after the echo header, and --check, which writes no file.
void readinputs(RunState& rs);
void mainrun(RunState& rs);
}  // namespace tavo
