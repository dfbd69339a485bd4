#include "fortio/read.hpp"
namespace fortio {
ReadError::ReadError(std::string file, long line, int first, int last, std::string text, std::string reason)
    : std::runtime_error("read error"), file_(std::move(file)), line_(line), first_(first), last_(last), text_(std::move(text)), reason_(std::move(reason)) {}
ReadError ReadError::end_of_file(std::string file, long last_line) { return ReadError(std::move(file), last_line + 1, 0, 0, "", "end of file"); }
std::string ReadError::report() const { throw std::logic_error("not built yet"); }
FieldReader::FieldReader(std::string_view line, const Layout& layout, std::string_view file, long lineno)
    : line_(line), layout_(layout), file_(file), lineno_(lineno) {}
int FieldReader::integer() { throw std::logic_error("not built yet"); }
double FieldReader::real() { throw std::logic_error("not built yet"); }
std::string_view FieldReader::text() { throw std::logic_error("not built yet"); }
}
