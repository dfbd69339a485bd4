#include "input/input.hpp"
#include <stdexcept>
void input(RunState&) { throw std::logic_error("not built yet"); }
void input1(RunState&) { throw std::logic_error("not built yet"); }
void input2(RunState&) { throw std::logic_error("not built yet"); }
void input3(RunState&) { throw std::logic_error("not built yet"); }
void input4(RunState&) { throw std::logic_error("not built yet"); }
void input5(RunState&) { throw std::logic_error("not built yet"); }
void input6(RunState&) { throw std::logic_error("not built yet"); }
void input7(RunState&) { throw std::logic_error("not built yet"); }
void distance(RunState&) { throw std::logic_error("not built yet"); }
void weights(RunState&, double*) { throw std::logic_error("not built yet"); }
