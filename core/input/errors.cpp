/*
 * None of these reporting functions returns: each throws std::logic_error without looking at the
 * run state or its arguments.
 */
#include "input/errors.hpp"
#include "runstate.hpp"
void error(RunState&, int, int, int) { throw std::logic_error("not built yet"); }
void error2(RunState&, int, double, double) { throw std::logic_error("not built yet"); }
void error3(RunState&, int, int) { throw std::logic_error("not built yet"); }
void fatal_input(RunState&, std::string_view) { throw std::logic_error("not built yet"); }
