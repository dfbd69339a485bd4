#include "solver/changes.hpp"
#include <stdexcept>
void update(RunState&, double) { throw std::logic_error("not built yet"); }
void qchange(RunState&) { throw std::logic_error("not built yet"); }
void bcchange(RunState&, double) { throw std::logic_error("not built yet"); }
