#include "input/runfiles.hpp"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <ios>

#include "fortio/read.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"

namespace {

constexpr std::size_t LINE_WIDTH = 500;
// No record comes near it: a longer line is not text (a device, a binary file).
constexpr std::size_t LINE_BOUND = std::size_t{1} << 20;

std::string_view without_trailing_blanks(std::string_view name) {
    const auto last = name.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
}

// Closes an output file; a failed write or close would otherwise lose results silently.
void close_output(OutStream& file) {
    if (file.is_open() && !file.close()) throw write_failure(file);
}

// The line reader's view of a failed read: the system's reason.
[[noreturn]] void unreadable(const InputFile& file, int code) {
    const std::string reason = code != 0 ? std::strerror(code) : "the system reports a read failure";
    throw fortio::ReadError::unreadable(file.name, file.lineno + 1, reason);
}

// Whether the file at `path` is echo.out, open in `echo`.
bool is_echo(const OutStream& echo, const std::filesystem::path& path) {
    struct stat a {}, b {};
    return echo.is_open() && ::fstat(echo.fd(), &a) == 0 && ::stat(path.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void ldainit(RunState& rs, bool fit) {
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
        errno = 0;
        try {
            int c = in.sbumpc();
            if (c == traits::eof()) throw fortio::ReadError::end_of_file(file.name, file.lineno);
            for (; c != traits::eof() && c != '\n'; c = in.sbumpc()) {
                if (++length > LINE_BOUND)
                    throw fortio::ReadError::unreadable(
                        file.name, file.lineno + 1,
                        "the line runs on past " + std::to_string(LINE_BOUND) +
                            " characters without a line end: this is not a text file of records");
                if (c != '\r') end_of_text = length;
                if (line.size() < LINE_WIDTH) line.push_back(static_cast<char>(c));
            }
        } catch (const std::ios_base::failure&) {
            // The stream keeps no reason of its own: the read's errno is it.
            unreadable(file, errno);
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
    const Units& u = rs.units;
    const auto text = u.memory_inputs ? u.texts.find(path.string()) : u.texts.end();
    const std::filesystem::path where = path.empty() ? path : u.path(path.string());
    std::error_code ec;
    const bool exists = u.memory_inputs ? !path.empty() && text != u.texts.end()
                                        : !path.empty() && std::filesystem::exists(where, ec) &&
                                              !std::filesystem::is_directory(where, ec);
    if (!exists) {
        const std::string report = fortio::format(missing, name);
        *rs.console << report << std::flush;
        rs.units.echo << report << std::flush;
        throw FatalInputStop{};
    }
    if (u.in_memory ? path == "echo.out" : is_echo(rs.units.echo, where)) {
        // echo.out is still as it was: the run's echo is held until its
        // inputs are known (replace_echo), so this report goes to the console only.
        rs.units.echo.abandon();
        *rs.console << "\n\n  Error: An input file is the echo file echo.out, which every run\n"
                       "  replaces; the run would destroy it. Give the input another name.\n\n"
                       "  Input File: " << path.string() << "\n\n" << std::flush;
        throw FatalInputStop{};
    }
    if (u.memory_inputs)
        file.stream.open_text(text->second);
    else
        file.stream.open(where);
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
    OutStream& echo = rs.units.echo;
    // Opened without truncation: the lock is taken first, and the earlier
    // echo is replaced only once the run knows its inputs (replace_echo).
    if (!(rs.units.in_memory ? rs.units.create(echo, "echo.out") : echo.open_keep("echo.out")))
        throw RunError("\n\n  Error: The echo file echo.out cannot be created in the working "
                       "directory.\n\n  Reason: " + std::string(std::strerror(errno)) + "\n\n");
    // An echo in memory is the run's own: there is nothing to lock.
    if (!rs.units.in_memory && ::flock(echo.fd(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        echo.abandon();
        std::error_code ec;
        const std::filesystem::path dir = std::filesystem::current_path(ec);
        throw RunError("\n\n  Error: Another run is working in this directory; one run at a time\n"
                       "  may use a study's files. Nothing was read or written.\n\n  Directory: " +
                       dir.string() + "\n\n");
    }
    echo.hold();
    fortio::write(echo, layout, title, "Version: MOD40 (Feb. 1998)    ", datetime24());
}

void replace_echo(RunState& rs) {
    if (rs.units.echo.is_open() && !rs.units.echo.release())
        throw write_failure(rs.units.echo);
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
    const std::string param{
        fortio::FieldReader(line, name_in, control.name, control.lineno, control.kept).text()};
    fortio::write(rs.units.echo, param_echo, param);
    openin(rs, rs.units.param, param);

    getline(control, line);
    const std::string flow{
        fortio::FieldReader(line, name_in, control.name, control.lineno, control.kept).text()};
    fortio::write(rs.units.echo, flow_echo, flow);
    openin(rs, rs.units.flow, flow);
    replace_echo(rs);
}

void closef(RunState& rs) {
    Units& u = rs.units;
    if (u.fit) u.control.stream.close();
    u.flow.stream.close();
    // The output files first, so that a failure among them is still reported in echo.out.
    for (int j = 1; j <= rs.NSOLUTE; ++j) close_output(u.out[j - 1]);
    if (rs.ISORB == 1)
        for (int j = 1; j <= rs.NSOLUTE; ++j) close_output(u.sorbout[j - 1]);
    close_output(u.echo);
}
