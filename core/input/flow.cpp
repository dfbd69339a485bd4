#include "input/flow.hpp"
#include <stdexcept>
void inputq(RunState&) { throw std::logic_error("not built yet"); }
void qsteady(RunState&) { throw std::logic_error("not built yet"); }
void qunsteady(RunState&) { throw std::logic_error("not built yet"); }
void readq(RunState&) { throw std::logic_error("not built yet"); }
void qweights(RunState&) { throw std::logic_error("not built yet"); }
void qainit(RunState&) { throw std::logic_error("not built yet"); }
void flowinit(RunState&) { throw std::logic_error("not built yet"); }
