#pragma once
#include "runstate.hpp"

void dynamic(RunState& rs);  // one print interval: NSTEP steps
void conser(RunState& rs);
void react(RunState& rs);
void substit(RunState& rs, int j);
void saven(RunState& rs);
