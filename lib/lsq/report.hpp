#pragma once
#include <ostream>

#include "lsq/fit.hpp"

namespace lsq {

// The five report switches d1..d5 of NPRT (a negative NPRT reads 11112).
struct Switches {
    int d[6] = {0, 0, 0, 0, 0, 0};  // d[1]..d[5]
    explicit Switches(int nprt);
};

// Writes the engine report of one call from its result.
void write_report(std::ostream& os, const Problem& p, const Fit& r, const Switches& sw);

}  // namespace lsq
