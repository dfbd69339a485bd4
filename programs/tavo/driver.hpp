#pragma once
#include "runstate.hpp"
#include "timeloop.hpp"

// The three phases of a simulation run.
void maininit(RunState& rs);
void mainrun(RunState& rs);
