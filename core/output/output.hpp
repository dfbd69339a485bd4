#pragma once
#include "runstate.hpp"

void openfile2(RunState& rs);
void outinit(RunState& rs);
// One record for solute j at the current TIME; the values at the print
// locations are left in work1 (main channel) and work2 (storage zone).
void output(RunState& rs, int j, Array1<double>& work1, Array1<double>& work2);
void outputss(RunState& rs);
