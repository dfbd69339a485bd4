#include "fortio/layout.hpp"
#include <stdexcept>
namespace fortio {
Layout::Layout(std::string_view text) : text_(text) { throw std::logic_error("not built yet"); }
}
