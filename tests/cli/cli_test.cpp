// The command line of tavo: --help, --version, unknown arguments, --check,
// and a run that keeps standard error quiet when it is not a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run.hpp"
#include "check.hpp"
#include "cli.hpp"

namespace fs = std::filesystem;

namespace {

using support::Outcome;

// Runs tavo (or `binary`) with `args` in `dir`, standard output and standard error apart.
Outcome tavo(const fs::path& dir, std::vector<std::string> args, const char* binary = TAVO_BIN) {
    return support::run_with(binary, dir, std::move(args));
}

// Every file of a directory with its contents and time of last change.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& dir) {
    // The map is sorted by name, so two snapshots compare equal whatever order the directory lists
    // its files in. The time of last change catches a file rewritten with the same text, and an
    // added or removed file changes the keys.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = {support::read_file(entry.path()),
                                                   fs::last_write_time(entry.path())};
    return files;
}

// A one-reach study of a conservative tracer: `segments` over 1000 L with
// dispersion `disp`, flow 0.25 L^3/s through an area of 0.5 L^2 (0.5 L/s),
// storage area 0.3 L^2 and exchange 1e-4 /s; time step `tstep` hours.
const char* const STEADY_FLOW = "0.0\n0.25\n0.0          0.0          0.50         0.0\n";

// The defaults make a resolved study: 1000 L in 1000 segments is 1 L each and 0.0005 h is 1.8 s,
// so the Courant number is 0.5 x 1.8 / 1 = 0.9 and the cell Peclet number 0.5 x 1 / 0.5 = 1. Tests
// that want a warning change one or more of these numbers.
struct Study {
    explicit Study(int segments_ = 1000, double disp_ = 0.5, double tstep_ = 0.0005,
                   std::string flow_ = STEADY_FLOW)
        : segments(segments_), disp(disp_), tstep(tstep_), flow(std::move(flow_)) {}
    int segments;
    double disp;
    // In hours; 0.0 asks for a steady-state run.
    double tstep;
    std::string flow;
};

// Writes a complete study into a fresh temporary directory and returns its path. The caller has to
// remove the directory.
fs::path write_study(const Study& s, const std::string& stem) {
    const fs::path dir = support::make_temp_dir("tavo-cli-" + stem);
    char reach[128];
    // Fixed columns, 5 characters for the segments and 13 for each number: 57 characters and a
    // newline, well inside the buffer. The dispersion keeps four decimals.
    std::snprintf(reach, sizeof reach, "%5d%13.1f%13.4f%13.4f%13.4E\n", s.segments, 1000.0,
                  s.disp, 0.3, 1e-4);
    char tstep[32];
    // Six decimals hold the steps used here (0.0002 becomes 0.000200). A positive step that rounds
    // to zero would be written as 0.000000 and turn the study into a steady-state one.
    std::snprintf(tstep, sizeof tstep, "%.6f\n", s.tstep);
    // The two input names must match the files written below; tracer.out is the result file a test
    // looks for after a run.
    support::write_file(dir / "control.inp", "params.inp\nflow.inp\ntracer.out\n");
    // The print locations 500.0 and 900.0 are padded to 12 characters. Tests that move one search
    // for exactly this padded text, so a change of spacing here has to be made there too.
    support::write_file(dir / "params.inp",
                    std::string("Check study\n    1\n0.05\n") + tstep +
                        "0.0\n1.0\n0.0\n0.0\n    1\n" + reach +
                        "    1    0    0\n    2    1\n       500.0\n       900.0\n"
                        "    2    1\n0.0          1.0\n0.5          2.0\n");
    support::write_file(dir / "flow.inp", s.flow);
    return dir;
}

TEST(Arguments, ParsedOneAtATime) {
    struct Case {
        std::vector<const char*> argv;
        cli::Mode mode;
        int status;
        bool out, err;  // whether anything is written there
    };
    // Status 2 marks a refused command line, and its message goes to standard error alone. The
    // last row shows that --help is refused after --check instead of being answered.
    const Case cases[] = {
        {{"tavo"}, cli::Mode::run, 0, false, false},
        {{"tavo", "--check"}, cli::Mode::check, 0, false, false},
        {{"tavo", "--help"}, cli::Mode::done, 0, true, false},
        {{"tavo", "-h"}, cli::Mode::done, 0, true, false},
        {{"tavo", "--version"}, cli::Mode::done, 0, true, false},
        {{"tavo", "--frobnicate"}, cli::Mode::done, 2, false, true},
        {{"tavo", "control.inp"}, cli::Mode::done, 2, false, true},
        {{"tavo", "--check", "--help"}, cli::Mode::done, 2, false, true},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        const cli::Choice got =
            cli::parse(static_cast<int>(c.argv.size()), c.argv.data(), cli::TAVO, out, err);
        // The label is the first argument alone, so both rows with --check carry the same one in a
        // failure.
        const std::string what = c.argv.size() > 1 ? c.argv[1] : "(none)";
        EXPECT_EQ(got.mode, c.mode) << what;
        EXPECT_EQ(got.status, c.status) << what;
        EXPECT_EQ(!out.str().empty(), c.out) << what;
        EXPECT_EQ(!err.str().empty(), c.err) << what;
        const std::string said = err.str();
        // A refusal has to be exactly one line, ended by its newline.
        if (c.err) {
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
    }
}

TEST(Arguments, FittingProgramNamesItself) {
    const char* version[] = {"tavofit", "--version"};
    const char* help[] = {"tavofit", "--help"};
    const char* odd[] = {"tavofit", "-x"};
    // All three calls share err, and it is compared whole at the end, so the test also fails if
    // --version or --help wrote anything there. The help has its own stream because out already
    // holds the version line.
    std::ostringstream out, usage, err;
    EXPECT_EQ(cli::parse(2, version, cli::TAVOFIT, out, err).status, 0);
    EXPECT_EQ(out.str(), "tavofit " + std::string(cli::version()) + "\n");
    EXPECT_EQ(cli::parse(2, help, cli::TAVOFIT, usage, err).status, 0);
    // A search from the back limited to position 0 can match only at the start, so this checks
    // that the usage line comes first and leaves the text after it free.
    EXPECT_EQ(usage.str().rfind("Usage: tavofit [--summary FILE.csv] [--warn] [--starts K] [--threads N] [DIR] | --check [DIR] | --help | --version\n", 0), 0u);
    EXPECT_EQ(cli::parse(2, odd, cli::TAVOFIT, out, err).status, 2);
    EXPECT_EQ(err.str(), "tavofit: unknown argument '-x' (tavofit --help lists the options)\n");
}

TEST(Arguments, UnknownNamesTheArgument) {
    // The message must name the third word, not the accepted --check before it. A plain word is
    // called unexpected, where one such as -x is called unknown.
    const char* argv[] = {"tavo", "--check", "extra"};
    std::ostringstream out, err;
    cli::parse(3, argv, cli::TAVO, out, err);
    EXPECT_EQ(err.str(), "tavo: unexpected argument 'extra' (tavo --help lists the options)\n");
}

// --help, --version and an unknown argument in a study's directory: the
// answer on its stream, and no file read, created or changed.
TEST(Program, AnswersWithoutTouchingTheStudy) {
    // The study is complete and could be run, so a program that ignored the argument would leave
    // its result file behind and the comparison of snapshots below would fail.
    const fs::path dir = write_study(Study(), "args");
    const auto before = snapshot(dir);

    const Outcome help = tavo(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tavo [--check] [DIR] | --help | --version\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("control.inp"), std::string::npos);
    EXPECT_NE(help.out.find("guide.md"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const Outcome version = tavo(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tavo " + std::string(cli::version()) + "\n");
    EXPECT_EQ(version.err, "");

    const Outcome unknown = tavo(dir, {"--verbose"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "tavo: unknown argument '--verbose' (tavo --help lists the options)\n");

    EXPECT_EQ(snapshot(dir), before);
    fs::remove_all(dir);
}

TEST(Program, RunWithoutTerminalWritesNothingToStandardError) {
    // The default study is within both resolution limits (Courant 0.9, cell Peclet 1), so no
    // resolution warning is due and any text on standard error fails the test.
    const fs::path dir = write_study(Study(), "quiet");
    const Outcome run = tavo(dir, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(dir / "tracer.out"));
    fs::remove_all(dir);
}

// On a terminal a run shows its simulated time in place and clears the line
// at the end. The run is made long enough (about a second) for a redraw.
TEST(Program, RunOnTerminalShowsSimulatedTime) {
    // Segments of 0.05 L and steps of 0.72 s give the Courant number 0.5 x 0.72 / 0.05 = 7.2
    // expected below. The high dispersion keeps the cell Peclet number far below 2, so there is
    // just one warning.
    const fs::path dir = write_study(Study(20000, 20.0, 0.0002), "terminal");
    int master = -1, slave = -1;
    // A pseudo-terminal pair: the child gets the slave end as its standard error and so sees a
    // terminal, while the test reads at the master end what was written there.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const fs::path outfile = dir / ".stdout";
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves with _exit when something fails, so it never returns into the test
        // program or flushes output buffers copied from the parent. The chdir comes before execl,
        // so the program starts in the study's directory.
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int o = open(outfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(slave, 2);
        close(master);
        execl(TAVO_BIN, TAVO_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must give up its own copy of the slave end. While it is open the terminal still
    // has a writer, and the read loop below would wait forever after the child has ended.
    close(slave);
    std::string shown;
    char buffer[4096];
    // Reading goes on until the child's end is closed, which Linux reports as a read error and not
    // as end of file; both stop the loop. It comes before waitpid because a child facing a full
    // terminal buffer would block and never exit.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    EXPECT_EQ(support::read_file(outfile), "");
    // after the resolution warning of this coarse grid
    EXPECT_EQ(shown.rfind("tavo: warning: 1 resolution warning (Courant 7.2 in reach 1): see tavo --check", 0), 0u) << shown;
    EXPECT_NE(shown.find("\rtavo: simulated time "), std::string::npos) << shown;
    // The study's final time is 1.0 hours, but the end shown lies one print interval of 0.05 hours
    // later.
    EXPECT_NE(shown.find(" of 1.05 hours"), std::string::npos) << shown;
    // cleared at the end: blanks over the line, the cursor back at its start
    EXPECT_TRUE(shown.ends_with(" \r")) << shown;
    fs::remove_all(dir);
}

// One study and what --check says of it. The name serves twice, in the temporary directory's name
// and, with its dashes replaced, in the test's name, so it must be unique.
struct CheckCase {
    const char* name;
    Study study;
    std::vector<std::string> expected;  // texts the output holds
    std::vector<std::string> absent;
};

class Check : public ::testing::TestWithParam<CheckCase> {};

// --check prints the table and its warnings and leaves the directory as it was.
TEST_P(Check, PrintsTableAndWarningsWritesNothing) {
    const CheckCase& c = GetParam();
    const fs::path dir = write_study(c.study, c.name);
    const auto before = snapshot(dir);
    const Outcome run = tavo(dir, {"--check"});
    // Warnings leave the status at 0; the coarse case, with two of them, expects it as well.
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Reach  Segments   Segment [L]  Velocity [L/s]   Courant  Cell Peclet"),
              std::string::npos)
        << run.out;
    for (const auto& text : c.expected) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    for (const auto& text : c.absent) EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    EXPECT_EQ(snapshot(dir), before);
    fs::remove_all(dir);
}

// Flow sets follow each other every 0.1 hours. The values are given at two places, 0.0 and 1000.0,
// the two ends of the reach.
const std::string UNSTEADY_HEAD = "0.1\n    2\n0.0\n1000.0\n";
// One flow set with a column for each of the two places. The area stays 0.5 L^2, so q alone sets
// the velocity: 0.25 gives a Courant number of 0.9, 0.3 gives 1.08 and 0.5 gives 1.8. The unsteady
// case thus has two sets above 1 and must report the larger, not the first.
std::string flow_set(double q) {
    char text[256];
    std::snprintf(text, sizeof text, "0.0          0.0\n%-13.4f%-13.4f\n0.5          0.5\n0.0          0.0\n", q, q);
    return text;
}

// In the coarse case the Courant number is 0.5 x 36 / 10 = 1.8, and the limit of 1 is met at 10 /
// 0.5 = 20 s, or 0.005556 h. The cell Peclet number is 0.5 x 10 / 0.5 = 10, and the limit of 2 is
// met by 2 L segments, 500 in 1000 L. The courant and peclet cases each break one limit and list
// the other warning as absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, Check,
    ::testing::Values(
        // 1 L segments, 1.8 s steps: Courant 0.9, cell Peclet 1
        CheckCase{"resolved", Study(), {"    1      1000    1.0000E+00      5.0000E-01       0.9            1", "No warnings."}, {"WARNING"}},
        // 10 L segments, 36 s steps: Courant 1.8, cell Peclet 10
        CheckCase{"coarse",
                  Study(100, 0.5, 0.01),
                  {"WARNING: reach 1: Courant number 1.8 is above 1: use a time step of at most 0.005556 hr for these segments.",
                   "WARNING: reach 1: cell Peclet number 10 is above 2: use segments of at most 2 L (500 or more in this reach).",
                   "2 warnings; docs/resolution.md"},
                  {}},
        CheckCase{"courant", Study(1000, 0.5, 0.001), {"WARNING: reach 1: Courant number 1.8 is above 1"}, {"Peclet number"}},
        CheckCase{"peclet", Study(100, 0.5, 0.005), {"WARNING: reach 1: cell Peclet number 10 is above 2"}, {"Courant number"}},
        CheckCase{"no-dispersion", Study(1000, 0.0), {"no segment length resolves a reach without dispersion"}, {}},
        // the storage-exchange warning is for fits: tavo never gives it
        CheckCase{"damkohler-off", Study(), {}, {"Damkohler number"}},
        CheckCase{"steady-state", Study(100, 0.5, 0.0), {"Steady-state run", "    1       100    1.0000E+01      5.0000E-01         -"}, {"Courant number"}},
        // flow set 1 is resolved, set 3 (0.5 L^3/s, 1 L/s) is not
        CheckCase{"unsteady",
                  Study(1000, 0.5, 0.0005, UNSTEADY_HEAD + flow_set(0.25) + flow_set(0.3) + flow_set(0.5) + flow_set(0.25) +
                           flow_set(0.25) + flow_set(0.25) + flow_set(0.25) + flow_set(0.25) +
                           flow_set(0.25) + flow_set(0.25) + flow_set(0.25) + flow_set(0.25)),
                  {"unsteady flow: the worst of 11 flow sets", "Courant number 1.8 is above 1"},
                  {}}),
    [](const auto& info) {
        // GoogleTest does not accept a dash in a parameter name, so no-dispersion is registered as
        // no_dispersion.
        std::string name = info.param.name;
        for (char& ch : name) if (ch == '-') ch = '_';
        return name;
    });

TEST(CheckErrors, InputErrorIsReportedWithoutEchoFile) {
    const fs::path dir = write_study(Study(), "bad");
    // a print location beyond the end of the stream
    std::string param = support::read_file(dir / "params.inp");
    // The new text has the same 12 characters, so the columns of the line stay in place. If the
    // old text were not found, replace would throw and the test would fail instead of checking an
    // unchanged study.
    param.replace(param.find("       900.0"), 12, "      2000.0");
    support::write_file(dir / "params.inp", param);
    // Taken after the edit, so that only changes made by the program count.
    const auto before = snapshot(dir);
    const Outcome run = tavo(dir, {"--check"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("The print location specified exceeds the length of the stream."), std::string::npos) << run.out;
    // The message must not send the user to echo.out, since --check does not write that file.
    EXPECT_EQ(run.out.find("See file echo.out"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Nothing was run and no file was written."), std::string::npos);
    EXPECT_EQ(snapshot(dir), before);
    fs::remove_all(dir);
}

// Sets every 0.1 hours from 0 to 1.0 make eleven, and this file holds two. The early end of the
// file gives status 2, where the misplaced print location above gives 1.
TEST(CheckErrors, FlowFileWithoutTheSetsOfTheRun) {
    // the run needs eleven sets
    const fs::path dir = write_study(Study(1000, 0.5, 0.0005, UNSTEADY_HEAD + flow_set(0.25) + flow_set(0.25)), "short-flow");
    const auto before = snapshot(dir);
    const Outcome run = tavo(dir, {"--check"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("Error: Unexpected end of input file."), std::string::npos) << run.out;
    EXPECT_EQ(snapshot(dir), before);
    fs::remove_all(dir);
}

TEST(CheckErrors, MissingControlFile) {
    // The directory starts empty and must end empty, so even a failed check may not leave a file
    // behind.
    const fs::path dir = support::make_temp_dir("tavo-cli-empty");
    const Outcome run = tavo(dir, {"--check"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("Missing Input File:                              control.inp"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("tavo: there is no control.inp in the current directory"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

TEST(CheckWarnings, PrintLocationMovedIsShown) {
    const fs::path dir = write_study(Study(), "moved");
    std::string param = support::read_file(dir / "params.inp");
    // Location 0.0 lies before the middle of the first 1 L segment, so it is moved to 0.5. That is
    // a warning, not an error, and the status stays 0.
    param.replace(param.find("       500.0"), 12, "         0.0");
    support::write_file(dir / "params.inp", param);
    const Outcome run = tavo(dir, {"--check"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("The run would also write these warnings to echo.out:\n"
                           "          WARNING: Print Location (       0.00000)\n"
                           "          is less than distance of the first segment.\n"
                           "          Print location set to        0.50000\n"),
              std::string::npos)
        << run.out;
    fs::remove_all(dir);
}

// The Damkohler warning, switched on as a fit would, by the numbers of a row.
TEST(CheckTable, DamkohlerWarningWhenAsked) {
    const Schedule schedule{.TSTEP = 0.001, .RUNTYPE = RunType::Conservative};
    struct Case {
        double da;
        bool warned;
    };
    // The values 0.1 and 10 themselves give no warning: both ends belong to the accepted range.
    for (const Case c : {Case{0.05, true}, Case{0.1, false}, Case{1.0, false}, Case{10.0, false},
                         Case{12.0, true}}) {
        // Courant 0.5 and cell Peclet 0.5 are below their limits of 1 and 2, so the count returned
        // by write_table can come from the Damkohler number alone.
        check::Reach r;
        r.reach = 1;
        r.segments = 10;
        r.deltax = 1;
        r.velocity = 0.1;
        r.courant = 0.5;
        r.peclet = 0.5;
        r.damkohler = c.da;
        for (bool on : {false, true}) {
            std::ostringstream out;
            const int n = check::write_table(out, schedule, {r}, {.damkohler = on});
            EXPECT_EQ(n, on && c.warned ? 1 : 0) << c.da << "\n" << out.str();
            EXPECT_EQ(out.str().find("Damkohler number") != std::string::npos, on && c.warned);
        }
    }
}

// The progress line: redrawn in place, cleared at the end, silent when off.
TEST(Progress, RedrawsInPlaceAndClears) {
    std::FILE* f = std::tmpfile();
    {
        // Looking at the clock after every step, with no waiting time between redraws, makes each
        // tick redraw and the output predictable.
        cli::Progress p(true, f, 1, std::chrono::nanoseconds(0));
        p.tick(1, [](char* t, std::size_t n) { std::snprintf(t, n, "time 10 of 20"); });
        // This text is 7 characters shorter than the one before, so 7 blanks must cover the rest
        // of the old line. The text is then written again to leave the cursor right behind it. The
        // end of the block destroys p, which blanks the 6 characters left.
        p.tick(1, [](char* t, std::size_t n) { std::snprintf(t, n, "time 9"); });
        EXPECT_EQ(p.redraws(), 2);
    }
    // C requires a repositioning between writing to a stream and reading from it.
    std::rewind(f);
    char text[256] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, n),
              "\rtime 10 of 20"
              "\rtime 9       \rtime 9"
              "\r      \r");
}

// The text is formatted only for a redraw, so counting the calls of the lambda counts the redraws:
// 900 single steps with a look every 300 give 3.
TEST(Progress, LooksAtTheClockOnlyEverySoManySteps) {
    std::FILE* f = std::tmpfile();
    cli::Progress p(true, f, 300, std::chrono::nanoseconds(0));
    int formatted = 0;
    for (int k = 0; k < 900; ++k) p.tick(1, [&](char* t, std::size_t n) { ++formatted; std::snprintf(t, n, "x"); });
    EXPECT_EQ(formatted, 3);
    // p is destroyed only after the file is closed, so the line has to be cleared while the stream
    // is still open.
    p.clear();
    std::fclose(f);
}

TEST(Progress, DisabledWritesNothing) {
    std::FILE* f = std::tmpfile();
    {
        cli::Progress p(false, f, 1, std::chrono::nanoseconds(0));
        p.tick(5, [](char* t, std::size_t n) { std::snprintf(t, n, "never"); });
        EXPECT_EQ(p.redraws(), 0);
    }
    // Checked after the block, so that the destructor of a disabled line is covered too.
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
}

}  // namespace

// tavofit: its own options beside the shared ones, --check with the
// Damkohler warning only when storage parameters are estimated, and a run
// without a terminal that writes nothing to standard error.
TEST(FitProgram, OptionsCheckAndQuietRun) {
    const fs::path dir = support::make_temp_dir("tavofit-cli");
    // Two steps up from tests/cases is the root that holds examples. The test works on a copy
    // because it replaces settings.inp and makes a full run below.
    fs::copy(fs::path(TEST_CASES_DIR).parent_path().parent_path() / "examples" / "fit-breakthrough",
             dir, fs::copy_options::recursive);
    const auto before = snapshot(dir);
    const Outcome help = tavo(dir, {"--help"}, TAVOFIT_BIN);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--summary FILE.csv"), std::string::npos);
    const Outcome version = tavo(dir, {"--version"}, TAVOFIT_BIN);
    EXPECT_EQ(version.out, "tavofit " + std::string(cli::version()) + "\n");
    // The first list spells out its type because the type of the whole list is taken from it. The
    // rows cover an unknown option, options without their value, an extra word, and thread counts
    // that are zero, not a number or empty.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--verbose"}, {"--summary"}, {"--warn", "--help", "x"},
          {"--threads"}, {"--threads", "0"}, {"--threads", "2x"}, {"--threads", ""}}) {
        const Outcome o = tavo(dir, bad, TAVOFIT_BIN);
        EXPECT_EQ(o.status, 2) << bad[0];
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find("tavofit"), std::string::npos);
    }
    const Outcome check = tavo(dir, {"--check"}, TAVOFIT_BIN);
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("Damkohler number 10.1 is outside 0.1 to 10"), std::string::npos)
        << check.out;
    // This comparison has to come before settings.inp is replaced below, and it covers the help,
    // the refused arguments and the check together.
    EXPECT_EQ(snapshot(dir), before);

    // With the storage parameters held fixed the same numbers give no warning.
    std::string settings = "    0\n    1\n    0\n11112\n0.\n0.\n0.\n    0           0.\n";
    // Nine more lines bring the block to ten, one starting with 0 and nine with 1.
    for (int k = 2; k <= 10; ++k) settings += "    1           0.\n";
    support::write_file(dir / "settings.inp", settings);
    const Outcome fixed = tavo(dir, {"--check"}, TAVOFIT_BIN);
    EXPECT_EQ(fixed.status, 0);
    EXPECT_EQ(fixed.out.find("WARNING"), std::string::npos) << fixed.out;

    // This run uses the replaced settings, which the check before it found free of warnings.
    const Outcome run = tavo(dir, {}, TAVOFIT_BIN);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(dir / "chloride.out"));
    fs::remove_all(dir);
}
