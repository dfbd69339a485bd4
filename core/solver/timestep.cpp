#include "solver/timestep.hpp"
#include <stdexcept>
void dynamic(RunState&) { throw std::logic_error("not built yet"); }
void conser(RunState&) { throw std::logic_error("not built yet"); }
void react(RunState&) { throw std::logic_error("not built yet"); }
void substit(RunState&, int) { throw std::logic_error("not built yet"); }
void saven(RunState&) { throw std::logic_error("not built yet"); }
