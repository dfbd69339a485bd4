#include "output/output.hpp"
#include <stdexcept>
void openfile2(RunState&) { throw std::logic_error("not built yet"); }
void outinit(RunState&) { throw std::logic_error("not built yet"); }
void output(RunState&, int, Array1<double>&, Array1<double>&) { throw std::logic_error("not built yet"); }
void outputss(RunState&) { throw std::logic_error("not built yet"); }
