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

}  // namespace

void implied_decimals(RunState& rs, const InputFile& file, const fortio::FieldReader& fields,
                      std::string_view quantity, std::string_view unit, double value) {
    const auto [written, meant] = as_meant(fields.field_text());
    char read[32];
    std::snprintf(read, sizeof read, "%.6g", value);
    std::string where = file.name;
    where += ", line ";
    where += std::to_string(file.lineno);
    where += ", columns ";
    where += std::to_string(fields.first_column());
    where += '-';
    where += std::to_string(fields.last_column());
    std::string fix = "write ";
    fix += meant;
    fix += " if you meant ";
    fix += written;
    if (!unit.empty()) {
        fix += ' ';
        fix += unit;
    }
    Warning w;
    w.text = where;
    w.text += " (";
    w.text += quantity;
    w.text += "): \"";
    w.text += written;
    w.text += "\" has no decimal point, so the layout takes its last digits as decimals\n  and it reads as ";
    w.text += read;
    w.text += "; ";
    w.text += fix;
    w.text += ".\n";
    w.brief = where;
    w.brief += ": ";
    w.brief += quantity;
    w.brief += " \"";
    w.brief += written;
    w.brief += "\" has no decimal point and reads as ";
    w.brief += read;
    w.brief += "; ";
    w.brief += fix;
    rs.warnings.add(std::move(w));
}

void blanks_inside(RunState& rs, const InputFile& file, const fortio::FieldReader& fields,
                   std::string_view quantity, double value) {
    char read[32];
    std::snprintf(read, sizeof read, "%.6g", value);
    std::string where = file.name;
    where += ", line ";
    where += std::to_string(file.lineno);
    where += ", columns ";
    where += std::to_string(fields.first_column());
    where += '-';
    where += std::to_string(fields.last_column());
    std::string what = "\"";
    what += fields.field_text();
    what += "\" holds blanks between its digits, which the reader ignores: it reads as ";
    what += read;
    what += "; this record is read in fixed columns (";
    what += fields.record_columns();
    what += ")";
    Warning w;
    w.text = where;
    w.text += " (";
    w.text += quantity;
    w.text += "): ";
    w.text += what;
    w.text += ".\n";
    w.brief = where;
    w.brief += ": ";
    w.brief += quantity;
    w.brief += ' ';
    w.brief += what;
    rs.warnings.add(std::move(w));
}
