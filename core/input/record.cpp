#include "input/record.hpp"

#include <cstdio>

namespace {

// The field's characters without blanks, and the same number written with
// its decimal point: "5" gives "5.0", "2E-5" gives "2.0E-5".
std::pair<std::string, std::string> as_meant(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != ' ') s += c;
    std::size_t k = s.empty() ? 0 : 1;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
    return {s, s.substr(0, k) + ".0" + s.substr(k)};
}

// Where a field stands: "FILE, line L, columns A-B".
std::string field_place(const InputFile& file, const fortio::FieldReader& fields) {
    return file.name + ", line " + std::to_string(file.lineno) + ", columns " +
           std::to_string(fields.first_column()) + '-' + std::to_string(fields.last_column());
}

// A field's warning: the full text names the quantity in brackets after the
// place, the brief one after a colon; `what` follows in both.
void warn_field(RunState& rs, const std::string& where, std::string_view quantity,
                const std::string& what_full, const std::string& what_brief) {
    Warning w;
    w.text = where + " (" + std::string(quantity) + "): " + what_full + ".\n";
    w.brief = where + ": " + std::string(quantity) + ' ' + what_brief;
    rs.warnings.add(std::move(w));
}

}  // namespace

void implied_decimals(RunState& rs, const InputFile& file, const fortio::FieldReader& fields,
                      std::string_view quantity, std::string_view unit, double value) {
    const auto [written, meant] = as_meant(fields.field_text());
    char read[32];
    std::snprintf(read, sizeof read, "%.6g", value);
    const std::string where = field_place(file, fields);
    std::string fix = "write " + std::string(meant) + " if you meant " + written;
    if (!unit.empty()) fix += ' ' + std::string(unit);
    const std::string quoted = '"' + written + '"';
    warn_field(rs, where, quantity,
               quoted + " has no decimal point, so the layout takes its last digits as decimals\n"
                        "  and it reads as " + read + "; " + fix,
               quoted + " has no decimal point and reads as " + read + "; " + fix);
}

void blanks_inside(RunState& rs, const InputFile& file, const fortio::FieldReader& fields,
                   std::string_view quantity, double value) {
    char read[32];
    std::snprintf(read, sizeof read, "%.6g", value);
    const std::string what = '"' + std::string(fields.field_text()) +
                             "\" holds blanks between its digits, which the reader ignores: it reads as " +
                             read + "; this record is read in fixed columns (" +
                             std::string(fields.record_columns()) + ")";
    warn_field(rs, field_place(file, fields), quantity, what, what);
}
