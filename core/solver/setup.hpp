#pragma once
#include <string>

#include "arrays.hpp"
#include "runstate.hpp"

void init(RunState& rs);
std::string settype(int IDECAY, int ISORB, double TSTEP);
void preproc(RunState& rs);
void preproc1(RunState& rs);
void preproc2(RunState& rs);
// The five arrays are the previous-time-level values of the right-hand side.
void preproc3(RunState& rs, const Array2<double>& btermsn, const Array1<double>& gamman,
              const Array1<double>& qlatinn, const Array2<double>& clatinn,
              const Array1<double>& arean);
void decomp(RunState& rs, int j);
void setstop(RunState& rs);
