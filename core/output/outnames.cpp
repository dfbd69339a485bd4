/*
 * Decides whether planned output files may be written under their names, without changing any
 * file. check_outputs takes the names in order and asks refusal about each, which first looks for
 * a clash with another file of the run and then reads the start of a file already on disk. An
 * empty text means the name is accepted; any other text is the complete report that goes to
 * fatal_input. Input names must be set beforehand, since an input without a name is skipped.
 */
#include "output/outnames.hpp"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"

namespace {

namespace fs = std::filesystem;

// Whether two names lead to the same file, or will once it is created. A run
// whose files are kept in memory has no files on disk: there the names count.
bool same_file(const Units& u, const std::string& a, const std::string& b) {
    // Compares the spelling only: "./a.out" and "a.out" are the same, and links are not followed.
    if (u.in_memory) return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
    std::error_code ec;
    // Recognises existing files by identity, so hard and symbolic links count as the same file. It
    // fails when a file is absent, and the resolved paths then decide: with a directory out,
    // "out/a" and "out/./a" agree.
    if (fs::equivalent(a, b, ec)) return true;
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

// An output name that leads to an input file of the run, to echo.out or to
// an earlier output: that file's name, else an empty text.
std::string taken_name(const Units& u, const std::string& name,
                       const std::vector<PlannedOutput>& earlier) {
    for (const InputFile* input : {&u.control, &u.param, &u.flow, &u.data, &u.settings})
        if (!input->name.empty() && same_file(u, name, input->name)) return input->name;
    if (same_file(u, name, "echo.out")) return "echo.out";
    for (const PlannedOutput& other : earlier)
        if (same_file(u, name, other.name)) return other.name;
    return {};
}

// Accepts one 14-character field of a record: blanks, an optional minus and a 12-character number,
// such as "  1.234560E-05". Only leading blanks are dropped, so trailing ones make the length
// wrong.
bool is_number14(std::string_view f) {
    std::size_t k = f.find_first_not_of(' ');
    if (k == std::string_view::npos) return false;
    std::string_view v = f.substr(k);
    // Asterisks filling the field are the Fortran sign of a value that did not fit.
    if (v == "Infinity" || v == "-Infinity" || v == "NaN" || f == std::string(14, '*')) return true;
    // A lone minus leaves an empty view, which the length test refuses before any character is
    // read.
    if (v.front() == '-') v.remove_prefix(1);
    // d.dddddd, then E+dd or a signed three-digit exponent
    if (v.size() != 12 || !std::isdigit(static_cast<unsigned char>(v[0])) || v[1] != '.') return false;
    for (int i = 2; i < 8; ++i)
        if (!std::isdigit(static_cast<unsigned char>(v[i]))) return false;
    const std::string_view e = v.substr(8);
    const auto digits = [](std::string_view d) {
        for (char c : d)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        return true;
    };
    // Both forms take four characters: "E-05" has two digits, while "-100" drops the E to make
    // room for three.
    if (e[0] == 'E') return (e[1] == '+' || e[1] == '-') && digits(e.substr(2));
    return (e[0] == '+' || e[0] == '-') && digits(e.substr(1));
}

// The first line of `text`, and the first that is not blank.
std::string first_line(const std::string& text) {
    // Without a line feed, find returns npos and the whole text is the line.
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string first_nonblank_line(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        // The last line may lack a line feed; its end is then the text size, and the step past it
        // ends the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (line.find_first_not_of(" \r") != std::string::npos) return first_line(line);
        at = end + 1;
    }
    return {};
}

// Tests the start of an existing file against the kind of output planned for it. Estimates and
// reports may open with blank lines, but records and tables must match on the very first line. The
// leading blanks in the quoted titles are part of the match.
bool begins_as(const std::string& head, const PlannedOutput& out) {
    switch (out.kind) {
        case OutputKind::Records: return is_record(first_line(head));
        case OutputKind::Estimates:
            return first_nonblank_line(head).starts_with("  Parameter Estimation, Reach #");
        case OutputKind::Report:
            return first_nonblank_line(head).starts_with("     STARPAC output for Reach #");
        // The fit's tables all begin with a header row that begins with "reach,".
        case OutputKind::Csv: return first_line(head).starts_with(out.header.empty() ? "reach," : out.header);
    }
    return false;
}

const char* what_it_begins_with(OutputKind kind) {
    switch (kind) {
        case OutputKind::Records: return "a record of concentrations";
        case OutputKind::Estimates: return "\"Parameter Estimation, Reach #\"";
        case OutputKind::Report: return "\"STARPAC output for Reach #\"";
        case OutputKind::Csv: return "the header row of the fit summary";
    }
    return "";
}

std::string not_ours(const PlannedOutput& out, const std::string& seen) {
    return "\n\n  Error: An output file would replace a file that is not an output of\n"
           "  this program.\n\n  Output File Specified : " + out.name +
           "\n  It Begins With        : " + seen +
           "\n\n  An existing file is replaced only when it is empty or begins as the\n"
           "  file written there would: " + std::string(what_it_begins_with(out.kind)) +
           ". Is this the\n  study of the other program (tavo and tavofit read control.inp\n"
           "  differently)? Name another output file in control.inp, or remove this\n"
           "  file if it may go.\n\n";
}

// The refusal of an existing file under the name of `out` that is not ours.
std::string foreign(const PlannedOutput& out) {
    struct stat st {};
    // With no file, a device or an empty file, there is no earlier content to protect.
    if (::stat(out.name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return {};
    std::ifstream in(out.name, std::ios::binary);
    std::string head(64 * 1024, '\0');
    // A file shorter than the buffer sets the fail state at its end, so the byte count is used
    // rather than the stream state. 64 KiB is ample for a record line, which has at most 980
    // characters.
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file that cannot be opened also gives a count of 0. It is refused, since its content
    // cannot be recognised.
    if (in.bad() || (in.gcount() == 0 && st.st_size > 0))
        return not_ours(out, "(the file cannot be read)");
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (begins_as(head, out)) return {};
    // The excerpt is cut to 60 characters and unprintable ones become '?', so a binary file cannot
    // upset the console.
    std::string shown = first_nonblank_line(head).substr(0, 60);
    for (char& c : shown)
        if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
    return not_ours(out, "\"" + shown + "\"");
}

}  // namespace

// A record is 1 to 70 fields of 14 characters with nothing between them: 28 characters are two
// fields, 30 are refused.
bool is_record(const std::string& line) {
    if (line.empty() || line.size() % 14 != 0 || line.size() > 70 * 14) return false;
    for (std::size_t at = 0; at < line.size(); at += 14)
        if (!is_number14(std::string_view(line).substr(at, 14))) return false;
    return true;
}

std::string refusal(const RunState& rs, const PlannedOutput& out,
                    const std::vector<PlannedOutput>& earlier) {
    static const fortio::Layout TAKEN(
        "(//,2X,'Error: An output file may not replace another file of the run.',//,2X,"
        "'Output File Specified : ',A,/,2X,'File of the Run       : ',A,//)");
    // Comes before the content test so that an output named like an input is reported as that
    // clash, not as an unrecognised file.
    const std::string taken = taken_name(rs.units, out.name, earlier);
    if (!taken.empty()) return fortio::format(TAKEN, out.name, taken);
    // a file in memory replaces nothing on disk
    return rs.units.in_memory ? std::string() : foreign(out);
}

// Each output is compared only with those before it, which covers every pair once. For names a, b,
// a the third is refused against the first.
void check_outputs(RunState& rs, const std::vector<PlannedOutput>& outputs) {
    std::vector<PlannedOutput> earlier;
    for (const PlannedOutput& out : outputs) {
        const std::string why = refusal(rs, out, earlier);
        if (!why.empty()) fatal_input(rs, why);
        earlier.push_back(out);
    }
}
