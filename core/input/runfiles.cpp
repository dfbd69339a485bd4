#include "input/runfiles.hpp"
#include <stdexcept>
void ldainit(RunState&, bool) { throw std::logic_error("not built yet"); }
void getline(InputFile&, std::string&) { throw std::logic_error("not built yet"); }
void openin(RunState&, InputFile&, std::string_view) { throw std::logic_error("not built yet"); }
void header(RunState&, std::string_view) { throw std::logic_error("not built yet"); }
std::string datetime24() { throw std::logic_error("not built yet"); }
void openfile(RunState&) { throw std::logic_error("not built yet"); }
void closef(RunState&) { throw std::logic_error("not built yet"); }
