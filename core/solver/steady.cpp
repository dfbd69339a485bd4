#include "solver/steady.hpp"
#include <stdexcept>
void steady(RunState&) { throw std::logic_error("not built yet"); }
void ssdiff(RunState&) { throw std::logic_error("not built yet"); }
void ssconc(RunState&) { throw std::logic_error("not built yet"); }
void matrix(RunState&, int) { throw std::logic_error("not built yet"); }
