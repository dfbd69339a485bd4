#include "input/runfiles.hpp"

#include <ctime>
#include <filesystem>

#include "fortio/read.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"

namespace {

constexpr std::size_t LINE_WIDTH = 500;

// Handle numbers by slot 1..10.
constexpr std::array<int, 11> TAVO_HANDLES{0, 10, 11, 30, 12, 40, 41, 42, 60, 61, 62};
constexpr std::array<int, 11> TAVOFIT_HANDLES{0, 10, 11, 12, 13, 14, 30, 40, 31, 60, 16};

std::string_view without_trailing_blanks(std::string_view name) {
    const auto last = name.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
}

// Closes an output file; a failed write or close would otherwise lose results silently.
void close_output(std::ofstream& file, const std::string& name) {
    if (!file.is_open()) return;
    file.close();
    if (file.fail())
        throw RunError("\n\n  Error: The output file could not be written completely.\n\n"
                       "  Output File: " + name + "\n\n");
}

}  // namespace

void ldainit(RunState& rs, bool fit) {
    rs.units.handle = fit ? TAVOFIT_HANDLES : TAVO_HANDLES;
    rs.units.fit = fit;
}

void getline(InputFile& file, std::string& line) {
    std::streambuf& in = *file.stream.rdbuf();
    using traits = std::char_traits<char>;
    for (;;) {
        // Only the first 500 columns are kept, so a line of any length takes
        // bounded memory. CRs just before the LF (one or more) end the line too.
        line.clear();
        std::size_t end_of_text = 0;  // columns up to the last character that is not a CR
        std::size_t length = 0;
        int c = in.sbumpc();
        if (c == traits::eof()) throw fortio::ReadError::end_of_file(file.name, file.lineno);
        for (; c != traits::eof() && c != '\n'; c = in.sbumpc()) {
            ++length;
            if (c != '\r') end_of_text = length;
            if (line.size() < LINE_WIDTH) line.push_back(static_cast<char>(c));
        }
        ++file.lineno;
        if (line.size() > end_of_text) line.resize(end_of_text);
        if (line.empty() || line[0] != '#') break;
    }
    line.resize(LINE_WIDTH, ' ');
}

void openin(RunState& rs, InputFile& file, std::string_view name) {
    static const fortio::Layout missing(
        "(//,2X,'Error: Input File Not Found.',//,2X,                'Missing Input File: ',A40,//)");
    const std::filesystem::path path{std::string(without_trailing_blanks(name))};
    std::error_code ec;
    const bool exists = !path.empty() && std::filesystem::exists(path, ec) &&
                        !std::filesystem::is_directory(path, ec);
    if (!exists) {
        const std::string report = fortio::format(missing, name);
        *rs.console << report << std::flush;
        rs.units.echo << report << std::flush;
        throw FatalInputStop{};
    }
    file.stream.open(path);
    file.name = path.string();
    file.lineno = 0;
    if (!file.stream.is_open())
        throw RunError("\n\n  Error: The input file exists but cannot be opened for reading.\n\n"
                       "  Input File: " + file.name + "\n\n");
}

std::string datetime24() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // Weekday, month, day of the month with a leading blank below 10, time, year.
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    return text;
}

void header(RunState& rs, std::string_view title) {
    static const fortio::Layout layout(
        "(//,10X,A51,/,22X,A30,/,22X,26('-'),///,10X,                       'Runtime "
        "Information',/,10X,19('-'),/,10X,                        'Date and Time :  ',A24)");
    rs.units.echo.open("echo.out", std::ios::out | std::ios::trunc);
    if (!rs.units.echo.is_open())
        throw RunError("\n\n  Error: The echo file echo.out cannot be created in the working "
                       "directory.\n\n");
    fortio::write(rs.units.echo, layout, title, "Version: MOD40 (Feb. 1998)    ", datetime24());
}

void openfile(RunState& rs) {
    static const fortio::Layout heading("(///,10X,'Input Files',/,10X,11('-'))");
    static const fortio::Layout name_in("(A40)");
    static const fortio::Layout param_echo("(10X,'PARAMETER FILE: ',A40)");
    static const fortio::Layout flow_echo("(10X,'FLOW FILE     : ',A40)");
    InputFile& control = rs.units.control;
    std::string line;

    openin(rs, control, "control.inp");
    fortio::write(rs.units.echo, heading);

    getline(control, line);
    const std::string param{fortio::FieldReader(line, name_in, control.name, control.lineno).text()};
    fortio::write(rs.units.echo, param_echo, param);
    openin(rs, rs.units.param, param);

    getline(control, line);
    const std::string flow{fortio::FieldReader(line, name_in, control.name, control.lineno).text()};
    fortio::write(rs.units.echo, flow_echo, flow);
    openin(rs, rs.units.flow, flow);
}

void closef(RunState& rs) {
    Units& u = rs.units;
    if (u.fit) u.control.stream.close();
    u.flow.stream.close();
    close_output(u.echo, "echo.out");
    for (int j = 1; j <= rs.NSOLUTE; ++j) close_output(u.out[j - 1], u.outname[j - 1]);
    if (rs.ISORB == 1)
        for (int j = 1; j <= rs.NSOLUTE; ++j) close_output(u.sorbout[j - 1], u.sorbname[j - 1]);
}
