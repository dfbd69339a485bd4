#pragma once
#include <string>
#include <string_view>

#include "fortio/read.hpp"
#include "input/runfiles.hpp"
#include "runstate.hpp"

// The next input line of `file` in `line`, with a reader of its fields by
// `layout` that names the file and the line in any read error. `line` and
// `layout` must outlive the reader.
inline fortio::FieldReader next_record(InputFile& file, std::string& line,
                                       const fortio::Layout& layout) {
    getline(file, line);
    return fortio::FieldReader(line, layout, file.name, file.lineno, file.kept);
}

// A real read without its decimal point from a field whose layout implies
// decimals, as a warning of the run: `quantity` is what the field holds,
// `unit` the words of its unit in the fix ("hours"; empty: none).
void implied_decimals(RunState& rs, const InputFile& file, const fortio::FieldReader& fields,
                      std::string_view quantity, std::string_view unit, double value);

// A number read from a field that holds blanks between its characters
// (ignored by the reader: "1 0 0" reads 100), as a warning of the run.
void blanks_inside(RunState& rs, const InputFile& file, const fortio::FieldReader& fields,
                   std::string_view quantity, double value);

// One record of an input file of the run, its fields read by name: the name
// goes into any read error, and a real taken with implied decimals into the
// run's warnings.
class Record {
public:
    Record(RunState& rs, InputFile& file, std::string& line, const fortio::Layout& layout)
        : rs_(rs), file_(file), fields_(next_record(file, line, layout)) {}

    double real(std::string_view quantity, std::string_view unit = {}) {
        const double v = fields_.real(quantity);
        if (fields_.implied_decimals()) implied_decimals(rs_, file_, fields_, quantity, unit, v);
        if (fields_.blanks_inside()) blanks_inside(rs_, file_, fields_, quantity, v);
        return v;
    }
    int integer(std::string_view quantity) {
        const int v = fields_.integer(quantity);
        if (fields_.blanks_inside()) blanks_inside(rs_, file_, fields_, quantity, v);
        return v;
    }
    std::string_view text(std::string_view quantity) { return fields_.text(quantity); }

private:
    RunState& rs_;
    const InputFile& file_;
    fortio::FieldReader fields_;
};

inline Record next_record(RunState& rs, InputFile& file, std::string& line,
                          const fortio::Layout& layout) {
    return Record(rs, file, line, layout);
}
