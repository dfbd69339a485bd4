// Runs that go wrong lose nothing, end to end: each row runs the real program
// in a copy of a study, after changing it (a colliding name, a device in place
// of a file, a file-size limit, a signal, a second run at once), and checks
// the exit status, the message, that every file the run does not write is
// byte for byte as before, and what each file it writes holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/files.hpp"
#include "support/run.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path SOURCE = fs::path(TEST_CASES_DIR).parent_path().parent_path();

// ---- the studies ----------------------------------------------------------

// `text` with every line equal to `from` replaced by `to`.
std::string with_line(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    for (const std::string& l : support::lines_of(text)) out += (l == from ? to : l) + "\n";
    return out;
}

void edit(const fs::path& file, const std::string& from, const std::string& to) {
    support::write_file(file, with_line(support::read_file(file), from, to));
}

// A copy of a study in `dir`: "tracer" (tavo, 8 hours), "fit" (tavofit, two
// reaches, a tenth of a second), "slowtavo" (the tracer over 200 hours, about
// a second), "slowfit" (a fit of two reaches, a second in all).
void make_study(const std::string& study, const fs::path& dir) {
    if (study == "unsteady") {
        // Two reaches, unsteady flow with a set each hour; a 3-hour run needs
        // sets at 1, 2 and 3 hours, and the file holds two.
        const std::string set = "0.0          1.0E-5       1.0E-5\n0.02         0.02         0.02\n"
                                "0.5          0.5          0.6\n3.0          3.0          3.0\n";
        support::write_file(dir / "control.inp", "params.inp\nflow.inp\npulse.out\n");
        support::write_file(dir / "flow.inp", "1.0\n    3\n0.0\n60.0\n120.0\n" + set + set);
        support::write_file(dir / "params.inp",
                            "Conservative pulse\n    1\n         0.25\n         0.05\n           0.\n"
                            "           3.\n           0.\n           0.\n    2\n"
                            "    6          60.          0.5          0.4       0.0002\n"
                            "    4          60.           1.          0.6       0.0005\n"
                            "    1    0    0\n    4    1\n          25.\n          55.\n"
                            "         100.\n         110.\n    3    1\n           0.           3.\n"
                            "          0.2          20.\n          0.7           3.\n");
        return;
    }
    const std::map<std::string, fs::path> from{{"tracer", "examples/tracer"},
                                               {"slowtavo", "examples/tracer"},
                                               {"fit", "examples/fit-breakthrough"},
                                               {"slowfit", "bench/data/fit2reach"}};
    for (const auto& entry : fs::directory_iterator(SOURCE / from.at(study)))
        if (entry.is_regular_file() && entry.path().filename() != "README")
            fs::copy_file(entry.path(), dir / entry.path().filename());
    if (study == "slowtavo") edit(dir / "params.inp", "8.0", "200.0");
    if (study == "slowfit") edit(dir / "params.inp", "0.004", "0.001");
}

std::string program_of(const std::string& study) {
    return study == "tracer" || study == "slowtavo" || study == "unsteady" ? "tavo" : "tavofit";
}

fs::path binary(const std::string& program) { return fs::path(TAVO_BIN).parent_path() / program; }

// ---- running --------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    fs::path out, err;
};

// Starts `program` in `dir` with `args`; a file-size limit of `fsize` bytes
// when given (SIGXFSZ ignored, as a shell's ulimit leaves writes failing).
Child spawn(const std::string& program, const fs::path& dir, std::vector<std::string> args,
            rlim_t fsize = RLIM_INFINITY) {
    static int count = 0;
    const std::string stem = "tavo-lost-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    Child c{-1, fs::temp_directory_path() / (stem + ".out"), fs::temp_directory_path() / (stem + ".err")};
    const fs::path bin = binary(program);
    std::vector<char*> argv{const_cast<char*>(bin.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    c.pid = fork();
    if (c.pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int o = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        if (fsize != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{fsize, fsize};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    return c;
}

support::Outcome finish(const Child& c) {
    int wstatus = 0;
    waitpid(c.pid, &wstatus, 0);
    support::Outcome r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = support::read_file(c.out);
    r.err = support::read_file(c.err);
    fs::remove(c.out);
    fs::remove(c.err);
    return r;
}

// Waits until `file` holds `text` (a minute at most).
bool wait_for(const fs::path& file, const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        if (fs::exists(file, ec) && support::read_file(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The files of a directory: name -> bytes, and for a link its target.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const fs::path& dir) {
    Snapshot s;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            s[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            s[name] = support::read_file(entry.path());
    }
    return s;
}

// The files of a good run of `study`, made in a directory of their own.
Snapshot good_run(const std::string& study, std::vector<std::string> args = {}) {
    support::TempDir dir("tavo-lost-good");
    make_study(study, dir.path());
    const support::Outcome r = finish(spawn(program_of(study), dir.path(), args));
    EXPECT_EQ(0, r.status) << r.out << r.err;
    return snapshot(dir.path());
}

// ---- what a file holds ----------------------------------------------------

enum class Holds {
    Before,        // as before the run (also: still missing)
    Missing,       // no such file
    Good,          // as after a good run (echo.out without its date line)
    PartOfGood,    // the start of the good run's file, no more than the limit
    Marked,        // the start of the good run's file, then a line "# INCOMPLETE: ..."
    Reported,      // the start of the good run's file, then the row's report (echo.out)
    Any,           // only what must_hold says
};

const char* const MARK = "# INCOMPLETE: ";

// echo.out without its date line; a file cut inside a line stays cut there.
std::string undated(const std::string& name, const std::string& text) {
    if (name != "echo.out") return text;
    std::string u = support::without_date_line(text);
    if (!text.empty() && text.back() != '\n' && !u.empty()) u.pop_back();
    return u;
}

struct Expectation {
    Holds holds;
    std::string must_hold;  // a text the file must hold, when not empty
};

struct Row {
    std::string name;
    std::string study;
    std::function<void(const fs::path&)> change = [](const fs::path&) {};
    std::vector<std::string> args = {};
    int status = 0;
    std::string message = {};          // on standard output or error, and in echo.out
    bool echo_has_message = true;
    std::map<std::string, Expectation> files = {};  // the files the run may write
    // how the run is made: 0 plainly; a file-size limit; a signal; a second run
    rlim_t fsize = RLIM_INFINITY;
    int signal = 0;
    std::string signal_when = {};  // the text whose appearance in signal_file starts the signal
    std::string signal_file = {};
    bool second_run = false;
    std::vector<std::string> good_args = {};  // the arguments of the good run compared with
    std::string program = {};  // when not the study's own
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

void link(const fs::path& dir, const std::string& name, const std::string& target) {
    fs::remove(dir / name);
    fs::create_symlink(target, dir / name);
}

// control.inp of the study with line `from` made `to`.
std::function<void(const fs::path&)> control(const std::string& from, const std::string& to) {
    return [=](const fs::path& dir) { edit(dir / "control.inp", from, to); };
}

const std::string TAKEN = "Error: An output file may not replace another file of the run.";
const std::string FOREIGN = "Error: An output file would replace a file that is not an output of";
const std::string UNWRITTEN = "Error: The output file could not be written completely.";
const std::string UNREADABLE = "Error: Input file cannot be read.";
const std::string STOPPED = "Run stopped: ";

std::vector<Row> rows() {
    std::vector<Row> r;
    const Expectation before{Holds::Before, ""}, missing{Holds::Missing, ""};
    const Expectation good{Holds::Good, ""}, part{Holds::PartOfGood, ""};
    const Expectation reported{Holds::Reported, ""};

    // tavo in tavofit's study: line 3 names the observed data.
    r.push_back({"tavo_in_a_fit_study", "fit", {}, {}, 1, FOREIGN, true,
                 {{"echo.out", {Holds::Any, "Output File Specified : observed.inp"}}}});
    r.back().program = "tavo";
    // tavo's output named like every other file of its run, by other names too.
    for (const auto& [name, to] : std::vector<std::pair<std::string, std::string>>{
             {"output_named_echo", "echo.out"},
             {"output_named_like_params", "params.inp"},
             {"output_named_like_flow_by_a_path", "./flow.inp"},
             {"output_named_like_control", "control.inp"}}) {
        r.push_back({"tavo_" + name, "tracer", control("chloride.out", to), {}, 1, TAKEN, true,
                     {{"chloride.out", missing}}});
    }
    r.push_back({"tavo_output_a_link_to_params", "tracer",
                 [](const fs::path& d) {
                     link(d, "link.out", "params.inp");
                     edit(d / "control.inp", "chloride.out", "link.out");
                 },
                 {}, 1, TAKEN, true, {{"chloride.out", missing}}});
    r.push_back({"tavo_output_replaces_a_file_of_notes", "tracer",
                 [](const fs::path& d) { support::write_file(d / "chloride.out", "my notes\n"); },
                 {}, 1, FOREIGN, true, {}});
    r.push_back({"tavo_output_of_an_earlier_run_replaced", "tracer",
                 [](const fs::path& d) {
                     support::write_file(d / "chloride.out", "  1.000000E+00  2.000000-100\n");
                 },
                 {}, 0, "", true, {{"chloride.out", good}, {"echo.out", good}}});
    // Devices and limits in place of each file of tavo.
    r.push_back({"tavo_echo_on_dev_full", "tracer", [](const fs::path& d) { link(d, "echo.out", "/dev/full"); },
                 {}, 2, "Output File: echo.out", false, {{"chloride.out", missing}}});
    r.push_back({"tavo_output_on_dev_full", "tracer", control("chloride.out", "/dev/full"), {}, 2,
                 "Output File: /dev/full", true, {}});
    r.push_back({"tavo_file_size_limit_on_echo", "tracer", {}, {}, 2, "Output File: echo.out", false,
                 {{"echo.out", part}, {"chloride.out", missing}}, 300});
    r.push_back({"tavo_file_size_limit_on_output", "tracer", {}, {}, 2, "Output File: chloride.out", true,
                 {{"echo.out", reported}, {"chloride.out", part}}, 12288});
    // Inputs that fail to read, and inputs without an end of line.
    for (const std::string input : {"control.inp", "params.inp", "flow.inp"}) {
        r.push_back({"tavo_read_fails_in_" + input.substr(0, input.find('.')), "tracer",
                     [input](const fs::path& d) { link(d, input, "/proc/self/mem"); }, {}, 2,
                     "Input/output error", true, {{"chloride.out", missing}}});
        r.push_back({"tavo_endless_line_in_" + input.substr(0, input.find('.')), "tracer",
                     [input](const fs::path& d) { link(d, input, "/dev/zero"); }, {}, 2,
                     "without a line end", true, {{"chloride.out", missing}}});
    }
    // An error during the run: the output file says where it ends.
    r.push_back({"tavo_error_during_the_run_marks_the_output", "unsteady", {}, {}, 2,
                 "Error: Unexpected end of input file.", true,
                 {{"pulse.out", {Holds::Any, "  2.000000E+00"}}}});
    // Signals during a run, and a second run at once.
    for (const int sig : {SIGTERM, SIGINT}) {
        Row row{std::string("tavo_") + (sig == SIGTERM ? "sigterm" : "sigint"), "slowtavo", {}, {},
                128 + sig, STOPPED, true,
                {{"chloride.out", {Holds::Marked, "at simulated time"}}, {"echo.out", reported}}};
        row.signal = sig;
        row.signal_file = "chloride.out";
        row.signal_when = "\n  5.000000E+00";  // the record at 5 hours
        r.push_back(row);
    }
    {
        Row row{"tavo_second_run_at_once", "slowtavo", {}, {}, 2,
                "Error: Another run is working in this directory", false,
                {{"chloride.out", good}, {"echo.out", good}}};
        row.second_run = true;
        r.push_back(row);
    }

    // tavofit: its outputs named like each other, echo.out and its inputs.
    const std::map<std::string, Expectation> fit_refused{{"estimates.out", missing},
                                                         {"report.out", missing},
                                                         {"chloride.out", missing}};
    for (const auto& [name, from, to] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"estimates_named_echo", "estimates.out", "echo.out"},
             {"report_named_echo", "report.out", "echo.out"},
             {"report_named_like_estimates", "report.out", "estimates.out"},
             {"output_named_like_estimates", "chloride.out", "estimates.out"},
             {"output_named_like_report", "chloride.out", "report.out"},
             {"estimates_named_like_data", "estimates.out", "observed.inp"},
             {"report_a_path_to_settings", "report.out", "sub/../settings.inp"}}) {
        Row row{"fit_" + name, "fit", control(from, to), {}, 1, TAKEN, true, fit_refused};
        if (to.starts_with("sub/"))
            row.change = [from = from, to = to](const fs::path& d) {
                fs::create_directory(d / "sub");
                edit(d / "control.inp", from, to);
            };
        r.push_back(row);
    }
    for (const auto& [name, summary] : std::vector<std::pair<std::string, std::string>>{
             {"summary_named_echo", "echo.out"},
             {"summary_named_like_estimates", "estimates.out"},
             {"summary_named_like_flow", "flow.inp"},
             {"summary_named_like_the_output", "chloride.out"}}) {
        r.push_back({"fit_" + name, "fit", {}, {"--summary", summary}, 1, TAKEN, true, fit_refused});
    }
    // The companion of the summary would replace the observed data.
    r.push_back({"fit_residuals_named_like_data", "fit",
                 [](const fs::path& d) {
                     fs::rename(d / "observed.inp", d / "s.residuals.csv");
                     edit(d / "control.inp", "observed.inp", "s.residuals.csv");
                 },
                 {"--summary", "s.csv"}, 1, TAKEN, true, fit_refused});
    r.back().files["s.csv"] = missing;
    r.push_back({"fit_residuals_replace_a_file_of_notes", "fit",
                 [](const fs::path& d) { support::write_file(d / "s.residuals.csv", "notes\n"); },
                 {"--summary", "s.csv"}, 1, FOREIGN, true, fit_refused});
    r.back().files["s.csv"] = missing;
    // The fit's own files of an earlier run are replaced; a file of notes under their names is not.
    r.push_back({"fit_run_again_over_its_own_files", "fit",
                 [](const fs::path& d) {
                     const Snapshot g = good_run("fit", {"--summary", "s.csv"});
                     for (const char* f : {"estimates.out", "report.out", "chloride.out", "s.csv",
                                           "s.residuals.csv", "s.joint.csv"})
                         support::write_file(d / f, g.at(f));
                 },
                 {"--summary", "s.csv"}, 0, "", true,
                 {{"estimates.out", good}, {"report.out", good}, {"chloride.out", good},
                  {"s.csv", good}, {"s.residuals.csv", good}, {"s.joint.csv", good}, {"echo.out", good}}});
    r.back().good_args = {"--summary", "s.csv"};
    for (const char* out : {"estimates.out", "report.out"}) {
        r.push_back({std::string("fit_") + (out[0] == 'e' ? "estimates" : "report") + "_replaces_notes", "fit",
                     [out](const fs::path& d) { support::write_file(d / out, "\n\nnotes of the study\n"); },
                     {}, 1, FOREIGN, true, {{"chloride.out", missing}}});
    }
    // A refused run after a good fit leaves the good fit's files as they were.
    r.push_back({"fit_refused_after_a_good_fit", "fit",
                 [](const fs::path& d) {
                     const Snapshot g = good_run("fit");
                     for (const char* f : {"estimates.out", "report.out", "chloride.out"})
                         support::write_file(d / f, g.at(f));
                 },
                 {"--summary", "flow.inp"}, 1, TAKEN, true, {}});
    // Devices and limits in place of each file of tavofit.
    r.push_back({"fit_echo_on_dev_full", "fit", [](const fs::path& d) { link(d, "echo.out", "/dev/full"); },
                 {}, 2, "Output File: echo.out", false, fit_refused});
    for (const std::string out : {"estimates.out", "report.out", "chloride.out"}) {
        Row row{"fit_" + out.substr(0, out.find('.')) + "_on_dev_full", "fit", control(out, "/dev/full"),
                {}, 2, "Output File: /dev/full", true,
                {{"estimates.out", part}, {"report.out", part}, {"chloride.out", part}}};
        row.files.erase(out);
        r.push_back(row);
    }
    for (const std::string out : {"s.csv", "s.residuals.csv"}) {
        Row row{std::string("fit_") + (out == "s.csv" ? "summary" : "residuals") + "_on_dev_full", "fit",
                [out](const fs::path& d) { link(d, out, "/dev/full"); }, {"--summary", "s.csv"}, 2,
                "Output File: " + out, true,
                {{"estimates.out", part}, {"report.out", part}, {"chloride.out", missing}}};
        row.files[out == "s.csv" ? "s.residuals.csv" : "s.csv"] = part;
        row.files["s.joint.csv"] = part;
        row.good_args = {"--summary", "s.csv"};
        r.push_back(row);
    }
    r.push_back({"fit_file_size_limit_on_echo", "fit", {}, {}, 2, "Output File: echo.out", false,
                 {{"echo.out", part}, {"estimates.out", missing}, {"report.out", missing},
                  {"chloride.out", missing}},
                 300});
    r.push_back({"fit_file_size_limit_on_report", "fit", {}, {}, 2, "Output File: report.out", true,
                 {{"echo.out", reported}, {"estimates.out", part}, {"report.out", part},
                  {"chloride.out", missing}},
                 16384});
    for (const std::string input : {"control.inp", "params.inp", "flow.inp", "observed.inp", "settings.inp"}) {
        const std::string stem = input.substr(0, input.find('.'));
        r.push_back({"fit_read_fails_in_" + stem, "fit",
                     [input](const fs::path& d) { link(d, input, "/proc/self/mem"); }, {}, 2,
                     "Input/output error", true,
                     {{"estimates.out", input == "observed.inp" ? Expectation{Holds::PartOfGood, ""} : missing},
                      {"report.out", input == "observed.inp" ? Expectation{Holds::PartOfGood, ""} : missing},
                      {"chloride.out", missing}}});
        r.push_back({"fit_endless_line_in_" + stem, "fit",
                     [input](const fs::path& d) { link(d, input, "/dev/zero"); }, {}, 2,
                     "without a line end", true,
                     {{"estimates.out", input == "observed.inp" ? Expectation{Holds::PartOfGood, ""} : missing},
                      {"report.out", input == "observed.inp" ? Expectation{Holds::PartOfGood, ""} : missing},
                      {"chloride.out", missing}}});
    }
    // Signals during the fit of the second reach: the first is kept whole.
    for (const int sig : {SIGTERM, SIGINT}) {
        Row row{std::string("fit_") + (sig == SIGTERM ? "sigterm" : "sigint") + "_in_reach_2", "slowfit",
                {}, {"--summary", "s.csv"}, 128 + sig, STOPPED, true,
                {{"estimates.out", {Holds::Marked, "Estimated Parameters, Reach #  1"}},
                 {"report.out", {Holds::Marked, "STARPAC output for Reach #  2"}},
                 {"s.csv", {Holds::Marked, "1,fit,"}},
                 {"s.residuals.csv", {Holds::Marked, "1,80,"}},
                 {"s.joint.csv", {Holds::Marked, ""}},
                 {"echo.out", {Holds::Reported, "Observed Concentration Data, Reach #  2"}},
                 {"tracer.out", missing}}};
        row.signal = sig;
        row.signal_file = "estimates.out";
        row.signal_when = "Estimated Parameters, Reach #  1";
        row.good_args = {"--summary", "s.csv"};
        r.push_back(row);
    }
    // The same with --starts 4, whose starts run side by side: every start
    // stops, the first start's stop ends the run, as start after start.
    for (const int sig : {SIGTERM, SIGINT}) {
        Row row{std::string("fit_starts_") + (sig == SIGTERM ? "sigterm" : "sigint") + "_in_reach_2",
                "slowfit", {}, {"--summary", "s.csv", "--starts", "4"}, 128 + sig, STOPPED, true,
                {{"estimates.out", {Holds::Marked, "Estimated Parameters, Reach #  1"}},
                 {"report.out", {Holds::Marked, "STARPAC output for Reach #  2"}},
                 {"s.csv", {Holds::Marked, "1,fit,"}},
                 {"s.residuals.csv", {Holds::Marked, "1,80,"}},
                 {"s.starts.csv", {Holds::Marked, "1,4,"}},
                 {"s.joint.csv", {Holds::Marked, ""}},
                 {"echo.out", {Holds::Reported, "Observed Concentration Data, Reach #  2"}},
                 {"tracer.out", missing}}};
        row.signal = sig;
        row.signal_file = "estimates.out";
        row.signal_when = "Estimated Parameters, Reach #  1";
        row.good_args = row.args;
        row.message = STOPPED + "tavofit received " + (sig == SIGTERM ? "SIGTERM" : "SIGINT") +
                      " during the fit of reach 2";
        r.push_back(row);
    }
    {
        Row row{"fit_second_run_at_once", "slowfit", {}, {}, 2,
                "Error: Another run is working in this directory", false,
                {{"estimates.out", good}, {"report.out", good}, {"tracer.out", good}, {"echo.out", good}}};
        row.second_run = true;
        r.push_back(row);
    }
    return r;
}

class NothingLost : public ::testing::TestWithParam<Row> {};

TEST_P(NothingLost, EndsWithItsStatusMessageAndFiles) {
    const Row& row = GetParam();
    const std::string program = !row.program.empty() ? row.program : program_of(row.study);
    support::TempDir dir("tavo-lost-" + row.name);
    make_study(row.study, dir.path());
    if (row.change) row.change(dir.path());
    const Snapshot before = snapshot(dir.path());

    support::Outcome run;
    if (row.second_run) {
        // The first run holds the directory from its start; the second must not touch it.
        const Child first = spawn(program_of(row.study), dir.path(), {});
        ASSERT_TRUE(wait_for(dir / "echo.out", "Runtime Information"));
        run = finish(spawn("tavo", dir.path(), {}));
        const support::Outcome first_end = finish(first);
        EXPECT_EQ(0, first_end.status) << first_end.out << first_end.err;
    } else if (row.signal != 0) {
        const Child child = spawn(program, dir.path(), row.args);
        ASSERT_TRUE(wait_for(dir / row.signal_file, row.signal_when));
        kill(child.pid, row.signal);
        run = finish(child);
    } else {
        run = finish(spawn(program, dir.path(), row.args, row.fsize));
    }
    const std::string console = run.out + run.err;

    EXPECT_EQ(row.status, run.status) << console;
    const Snapshot after = snapshot(dir.path());
    const std::string echo = after.count("echo.out") ? after.at("echo.out") : "";
    if (!row.message.empty()) {
        EXPECT_NE(std::string::npos, console.find(row.message)) << console;
        if (row.echo_has_message) {
            EXPECT_NE(std::string::npos, echo.find(row.message)) << echo;
        } else if (!row.second_run) {
            EXPECT_EQ(std::string::npos, echo.find(row.message)) << "in echo.out: " << echo;
        }
    }
    if (row.second_run) {
        EXPECT_NE(std::string::npos, console.find(dir.path().filename().string())) << console;
    }
    if (row.signal != 0) {
        EXPECT_NE(std::string::npos, run.err.find(STOPPED)) << "not on standard error: " << console;
    }

    // Every file the run does not write is as it was.
    for (const auto& [name, text] : before) {
        // echo.out is the run's, unless it is a link that stands for a device
        if (row.files.count(name) || (name == "echo.out" && text.rfind("-> ", 0) != 0)) continue;
        ASSERT_TRUE(after.count(name)) << name << " is gone";
        EXPECT_EQ(text, after.at(name)) << name << " was changed";
    }
    for (const auto& [name, text] : after) {
        if (!before.count(name) && name != "echo.out") {
            EXPECT_TRUE(row.files.count(name)) << name << " was made";
        }
    }

    // What each file the run writes holds.
    const bool need_good = std::any_of(row.files.begin(), row.files.end(), [](const auto& f) {
        return f.second.holds == Holds::Good || f.second.holds == Holds::PartOfGood ||
               f.second.holds == Holds::Marked || f.second.holds == Holds::Reported;
    });
    const Snapshot g = need_good ? good_run(row.study, row.good_args) : Snapshot{};
    for (const auto& [name, expect] : row.files) {
        const bool exists = after.count(name) > 0;
        const std::string text = exists ? after.at(name) : "";
        const std::string good_text = g.count(name) ? undated(name, g.at(name)) : "";
        switch (expect.holds) {
            case Holds::Before:
                if (before.count(name)) {
                    EXPECT_EQ(before.at(name), text) << name;
                } else if (name != "echo.out") {
                    EXPECT_FALSE(exists) << name << " was made";
                }
                break;
            case Holds::Missing: EXPECT_FALSE(exists) << name << " was made"; break;
            case Holds::Good: EXPECT_EQ(good_text, undated(name, text)) << name; break;
            case Holds::PartOfGood:
                if (exists) {
                    EXPECT_TRUE(good_text.starts_with(undated(name, text))) << name << ":\n" << text;
                    if (row.fsize != RLIM_INFINITY) {
                        EXPECT_LE(text.size(), row.fsize) << name;
                    }
                }
                break;
            case Holds::Marked: {
                ASSERT_TRUE(exists) << name;
                const std::size_t mark = text.rfind(MARK);
                ASSERT_NE(std::string::npos, mark) << name << " is not marked:\n" << text;
                EXPECT_TRUE(mark == 0 || text[mark - 1] == '\n') << name;
                EXPECT_TRUE(text.ends_with("this file ends here.\n")) << name;
                EXPECT_TRUE(good_text.starts_with(text.substr(0, mark))) << name << " differs from a good run";
                break;
            }
            case Holds::Reported: {
                std::size_t at = text.rfind("\n\n  Error: ");
                if (const std::size_t stop = text.rfind("\n\n  Run stopped: "); stop != std::string::npos)
                    at = stop;
                ASSERT_NE(std::string::npos, at) << name << " holds no report:\n" << text;
                EXPECT_TRUE(good_text.starts_with(undated(name, text.substr(0, at))))
                    << name << " differs from a good run before the report";
                break;
            }
            case Holds::Any:
                if (row.status != 0 && name != "echo.out") {
                    EXPECT_TRUE(text.ends_with("\n" + std::string(MARK) + program +
                                               " stopped with an error (see echo.out); this file ends here.\n"))
                        << name << ":\n" << text;
                }
                break;
        }
        if (!expect.must_hold.empty()) {
            EXPECT_NE(std::string::npos, text.find(expect.must_hold)) << name << ":\n" << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, NothingLost, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
