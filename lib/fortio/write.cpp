#include "fortio/write.hpp"
#include <stdexcept>
namespace fortio {
void write(std::ostream&, const Layout&, std::initializer_list<Arg>) { throw std::logic_error("not built yet"); }
std::string format(const Layout&, std::initializer_list<Arg>) { throw std::logic_error("not built yet"); }
}
