#include "lsq/nlswc.hpp"
#include <stdexcept>
namespace lsq {
int nlswc(const double*, double*, const double*, int, int, int, const ModelRoutine&, double*, int, double*, int, const int*, const double*, int, double, double, const double*, double, int, int, std::ostream&) { throw std::logic_error("not built yet"); }
}
