#pragma once
#include "runstate.hpp"

void steady(RunState& rs);
void ssdiff(RunState& rs);
void ssconc(RunState& rs);
void matrix(RunState& rs, int j);
