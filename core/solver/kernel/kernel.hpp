#pragma once
// The fast step: the coefficients, the saved level and the step of
// docs/model.md E5-E22, computed from solver/equations.hpp as the plain step
// (solver/plain_step.hpp) computes them, and rearranged for speed: the
// coefficients block by block (blocks.hpp), the terms that stay the same
// along a stretch of the stream kept once per stretch (stretches.hpp), the
// solutes of a segment side by side, all in the records of records.hpp.
// preproc3, saven, conser and react (solver/setup.hpp, solver/timestep.hpp)
// call these unless the run takes the plain step.
#include "runstate.hpp"
#include "solver/kernel/blocks.hpp"

namespace kernel {

// preproc2's runs of segments with equal reaction factors (rs.reactend).
void reaction_runs(RunState& rs, int last);
// The coefficients and their factors (E5-E10, E13-E17, E21) into the records,
// the stretches with their terms, the boundary weights (E19, E20).
void preproc3(RunState& rs, int last, const Level& old);
// The current level saved, and the old level's terms from it.
void saven(RunState& rs, int last);
// One step of every solute (E11, E12, E18-E22).
void conser(RunState& rs, int last);
void react(RunState& rs, int last);

}  // namespace kernel
