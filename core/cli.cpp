/*
 * Both programs share this code: the functions take a Program constant and use its name and help
 * text, so the parsing and messages exist once. parse decides what to do from the arguments and
 * changes nothing; enter then makes a named study the working directory, and relative names such
 * as control.inp resolve there from then on. Filesystem queries use the error_code overloads, so a
 * failure becomes a return value or a line on the error stream. Progress remembers the width of
 * the text on screen, which lets show and clear blank out what the last redraw left.
 */
#include "cli.hpp"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <ostream>

#ifndef TAVO_VERSION
#define TAVO_VERSION "0.0.0"
#endif
#ifndef TAVO_DOCDIR
// This has to be a string literal, because the usage texts join it to their own pieces by literal
// concatenation.
#define TAVO_DOCDIR "share/doc/tavo"
#endif

namespace cli {

// parse writes the usage as it stands, with no newline added, so the text must end with one. The
// options named here have no link to the code: a change in parse needs the same change in this
// text.
const Program TAVO{"tavo",
    "Usage: tavo [--check] [DIR] | --help | --version\n"
    "\n"
    "Simulates solutes carried down a stream with transient storage. Run it in the\n"
    "directory of a study, or name the directory (DIR): it reads control.inp there\n"
    "and the parameter and flow files named in it, and writes echo.out (every\n"
    "input value, warnings and errors) and the output files named in control.inp\n"
    "(concentrations at the print locations, or along the stream for a\n"
    "steady-state run). Doubtful inputs are told on standard error.\n"
    "\n"
    "  --check    read the inputs as a run does and print, per reach, the segment\n"
    "             length, velocity, Courant and cell Peclet numbers with warnings;\n"
    "             runs nothing and writes no file\n"
    "  --help     print this text\n"
    "  --version  print the version\n"
    "\n"
    "The tools (in tools/ of the source tree, beside tavo when installed):\n"
    "tavo-init DIR writes a commented starter study, tavo-table DIR and tavo-plot\n"
    "DIR turn the output files of a run into CSV tables and figures, and tavo-obs\n"
    "turns a CSV of field data into the observed data file of a fit.\n"
    "User guide: docs/guide.md in the source tree; " TAVO_DOCDIR "/guide.md under\n"
    "the install prefix.\n"};

const Program TAVOFIT{"tavofit",
    "Usage: tavofit [--summary FILE.csv] [--warn] [--starts K] [--threads N] [DIR] | --check [DIR] | --help | --version\n"
    "\n"
    "Fits the transport parameters of a stream, reach by reach from upstream, to\n"
    "observed concentrations by weighted nonlinear least squares, then simulates\n"
    "the study once more with the estimates. Run it in the directory of a study,\n"
    "or name the directory (DIR): it reads control.inp there (the parameter,\n"
    "flow, observed data and estimation settings files, then the names of the\n"
    "parameter estimates file, the engine report file and the output files), and\n"
    "writes echo.out, the estimates, the engine report and the output files of\n"
    "the final run. Doubtful inputs are told on standard error.\n"
    "\n"
    "  --summary FILE.csv  also write a fit summary per fitted reach (estimates,\n"
    "             limits, sensitivities, correlations, the exchange Damkohler\n"
    "             number, warnings) to FILE.csv and the observed and fitted values\n"
    "             to FILE.residuals.csv; the other files are the same as without it\n"
    "  --warn     the warnings of the fit summary on the console (with or without\n"
    "             --summary)\n"
    "  --starts K fit each reach from its starting values and from K-1 more starts\n"
    "             spread a factor of 5 either way (the same starts for the same K);\n"
    "             keep the fit with the least residual sum of squares and say how\n"
    "             many starts reached it (with --summary, FILE.starts.csv lists them)\n"
    "  --threads N  the model runs of a fit, and the starts of --starts, on N\n"
    "             threads side by side (default: the cores available); every file\n"
    "             is the same for any N\n"
    "  --check    read the inputs as a run does and print, per reach, the segment\n"
    "             length, velocity, Courant, cell Peclet and storage-exchange\n"
    "             Damkohler numbers with warnings; runs nothing and writes no file\n"
    "  --help     print this text\n"
    "  --version  print the version\n"
    "\n"
    "User guide: docs/guide.md in the source tree; " TAVO_DOCDIR "/guide.md under\n"
    "the install prefix.\n"};

std::string_view version() { return TAVO_VERSION; }

namespace {

// An argument that names an existing directory: the study to run in.
bool is_directory(std::string_view arg) {
    // With the error code, a path that does not exist or cannot be examined gives false instead of
    // an exception.
    std::error_code ec;
    // An argument with a leading '-' is treated as an option even if a directory has that name;
    // `./-name` still reaches it. An empty argument is refused because an empty dir in Choice
    // means the current directory.
    return !arg.empty() && arg[0] != '-' && std::filesystem::is_directory(std::string(arg), ec);
}

}  // namespace

// Each accepted form is matched with its exact argument count, so `--help extra` falls through to
// the error at the end rather than being obeyed with the rest ignored. For example, `tavo --check
// nosuch` reports 'nosuch' as unexpected and gives status 2.
Choice parse(int argc, const char* const* argv, const Program& program, std::ostream& out,
             std::ostream& err) {
    if (argc <= 1) return {Mode::run, 0, {}};
    const std::string_view arg = argv[1];
    // Keep this list equal to the options accepted below: one missing here would be called unknown
    // when a further argument follows it.
    const auto known = [](std::string_view a) {
        return a == "--help" || a == "-h" || a == "--version" || a == "--check";
    };
    if (argc == 2 && (arg == "--help" || arg == "-h")) {
        out << program.usage << std::flush;
        return {Mode::done, 0, {}};
    }
    if (argc == 2 && arg == "--version") {
        out << program.name << ' ' << version() << '\n' << std::flush;
        return {Mode::done, 0, {}};
    }
    if (argc == 2 && arg == "--check") return {Mode::check, 0, {}};
    if (argc == 2 && is_directory(arg)) return {Mode::run, 0, std::string(arg)};
    if (argc == 3 && arg == "--check" && is_directory(argv[2]))
        return {Mode::check, 0, std::string(argv[2])};
    // One option at a time: the first unknown argument, or the one after an option.
    const bool first_known = known(arg) || is_directory(arg);
    // A known option or a directory standing alone has returned above, so when first_known is true
    // there is an argv[2] to name.
    err << program.name << ": " << (first_known ? "unexpected argument '" : "unknown argument '")
        << (first_known ? std::string_view(argv[2]) : arg) << "' (" << program.name
        << " --help lists the options)\n"
        << std::flush;
    return {Mode::done, 2, {}};
}

// The working directory belongs to the whole process, so call this before opening files by
// relative name. A relative dir is resolved against the directory current at the call, so a
// repeated call would look for it one level deeper.
bool enter(const Choice& choice, const Program& program, std::ostream& err) {
    if (choice.dir.empty()) return true;
    std::error_code ec;
    std::filesystem::current_path(choice.dir, ec);
    if (!ec) return true;
    err << program.name << ": cannot work in '" << choice.dir << "': " << ec.message() << '\n'
        << std::flush;
    return false;
}

void hint_control(const Program& program, std::ostream& err) {
    std::error_code ec;
    // Nothing is printed when the file is there, so a run that stopped for another reason gets no
    // misleading hint.
    if (std::filesystem::exists("control.inp", ec)) return;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    err << program.name << ": there is no control.inp in the current directory ("
        << here.string() << "), where " << program.name
        << " reads it: run it in the study's directory, or name that directory: " << program.name
        << " STUDY\n"
        << std::flush;
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

// A null stream disables the line, and a check interval below 1 becomes 1. shown_ starts at
// construction, so with the default interval nothing is drawn in the first 250 ms. The stream is
// not owned; it must stay open until the destructor has cleared the line.
Progress::Progress(bool enabled, std::FILE* out, long check_every, Clock::duration interval)
    : enabled_(enabled && out != nullptr),
      out_(out),
      check_every_(check_every < 1 ? 1 : check_every),
      interval_(interval),
      shown_(Clock::now()) {}

Progress::~Progress() { clear(); }

// Needs line_ to be null-terminated. A carriage return goes back to the start of the current
// terminal row, so the text must fit on one row. After a line of 20 characters, a new one of 15 is
// followed by 5 blanks and then written again, to leave the cursor behind the text.
void Progress::show() {
    const std::size_t width = std::strlen(line_);
    std::fputc('\r', out_);
    std::fputs(line_, out_);
    // Blanks over the rest of a longer previous line, then back behind the text.
    for (std::size_t k = width; k < shown_width_; ++k) std::fputc(' ', out_);
    if (shown_width_ > width) {
        std::fputc('\r', out_);
        std::fputs(line_, out_);
    }
    // The text has no newline, so a buffered stream would hold it back without the flush.
    std::fflush(out_);
    shown_width_ = width;
    ++redraws_;
}

// Resetting the width makes a second call write nothing, so an explicit clear followed by the
// destructor is fine. A later tick may draw the line again.
void Progress::clear() {
    if (!enabled_ || shown_width_ == 0) return;
    std::fputc('\r', out_);
    for (std::size_t k = 0; k < shown_width_; ++k) std::fputc(' ', out_);
    std::fputc('\r', out_);
    std::fflush(out_);
    shown_width_ = 0;
}

}  // namespace cli
