#pragma once
#include "fitstate.hpp"
#include "runstate.hpp"

// The phases of an estimation run: set-up without output, the fit
// (reachest), then the final simulation over the whole stream.
void maininit(RunState& rs, FitState& fs);
void mainrun(RunState& rs);

namespace tavofit {
// control.inp and the six files named at its start: parameter, flow,
// observed data and settings files (which must exist), the parameter
// estimates file and the engine report file (created or replaced).
void openfile(RunState& rs);
// control.inp and the four input files only, for --check, which writes no file.
void openinputs(RunState& rs);
}  // namespace tavofit
