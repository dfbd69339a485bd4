#include "solver/setup.hpp"
#include <stdexcept>
void init(RunState&) { throw std::logic_error("not built yet"); }
std::string settype(int, int, double) { throw std::logic_error("not built yet"); }
void preproc(RunState&) { throw std::logic_error("not built yet"); }
void preproc1(RunState&) { throw std::logic_error("not built yet"); }
void preproc2(RunState&) { throw std::logic_error("not built yet"); }
void preproc3(RunState&, const Array2<double>&, const Array1<double>&, const Array1<double>&, const Array2<double>&, const Array1<double>&) { throw std::logic_error("not built yet"); }
void decomp(RunState&, int) { throw std::logic_error("not built yet"); }
void setstop(RunState&) { throw std::logic_error("not built yet"); }
