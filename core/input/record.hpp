#pragma once
#include <string>

#include "fortio/read.hpp"
#include "input/runfiles.hpp"

// The next input line of `file` in `line`, with a reader of its fields by
// `layout` that names the file and the line in any read error. `line` and
// `layout` must outlive the reader.
inline fortio::FieldReader next_record(InputFile& file, std::string& line,
                                       const fortio::Layout& layout) {
    getline(file, line);
    return fortio::FieldReader(line, layout, file.name, file.lineno);
}
