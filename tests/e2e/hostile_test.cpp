// Hostile inputs, end to end: each row changes one file of a small valid
// study, runs the real program in a fresh working directory and checks the
// exit status (0 normal end, 1 input rejected, 2 read or run error), a line
// of the message on the console and in echo.out, and that no output file
// holds a value that is not a finite number.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/expect.hpp"
#include "support/files.hpp"
#include "support/run.hpp"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// Two reaches of 6 and 4 segments, one solute, four print locations, steady flow.
const std::string PARAM =
    "Conservative pulse\n"
    "    1\n"
    "         0.25\n"
    "         0.05\n"
    "           0.\n"
    "           3.\n"
    "           0.\n"
    "           0.\n"
    "    2\n"
    "    6          60.          0.5          0.4       0.0002\n"
    "    4          60.           1.          0.6       0.0005\n"
    "    1    0    0\n"
    "    4    1\n"
    "          25.\n"
    "          55.\n"
    "         100.\n"
    "         110.\n"
    "    3    1\n"
    "           0.           3.\n"
    "          0.2          20.\n"
    "          0.7           3.\n";
const std::string FLOW =
    "           0.\n"
    "         0.02\n"
    "       1.E-05           0.          0.5           3.\n"
    "       2.E-05       1.E-05          0.6           3.\n";
// Unsteady flow over the same stream: locations 0, 60, 120, a set each hour.
const std::string UNSTEADY_SET =
    "0.0          1.0E-5       1.0E-5\n"
    "0.02         0.02         0.02\n"
    "0.5          0.5          0.6\n"
    "3.0          3.0          3.0\n";
// The 3 must match the three columns of each set, and the last location, 120, is the end of the
// stream (two reaches of 60).
const std::string UNSTEADY_HEAD = "1.0\n    3\n0.0\n60.0\n120.0\n";
// One output name per solute follows the two inputs; a row with more solutes has to add names. The
// test looks for pulse.out by this name.
const std::string CONTROL = "params.inp\nflow.inp\npulse.out\n";

Files base() { return {{"control.inp", CONTROL}, {"params.inp", PARAM}, {"flow.inp", FLOW}}; }

// The first `n` lines of `text`.
std::string head(const std::string& text, int n) {
    // getline drops the line end and the loop puts it back, so a cut always falls between two
    // lines, not inside one. With n = 0 the result is an empty text; with n past the end it is the
    // whole text.
    std::istringstream in(text);
    std::string line, out;
    for (int k = 0; k < n && std::getline(in, line); ++k) out += line + "\n";
    return out;
}

// Counts line ends, which equals the number of lines only because the texts here end with one.
int count_lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// `text` with line `n` (1-based) replaced by `line`.
std::string with_line(const std::string& text, int n, const std::string& line) {
    // A line number past the end changes nothing and raises no error, so a row with a wrong number
    // would quietly run the valid study.
    std::istringstream in(text);
    std::string l, out;
    for (int k = 1; std::getline(in, l); ++k) out += (k == n ? line : l) + "\n";
    return out;
}

// Starts from the unchanged PARAM each time. To change several lines, pass the earlier result to
// with_line, or the earlier change is lost.
std::string param_line(int n, const std::string& line) { return with_line(PARAM, n, line); }

// A parameter file whose reach table has `nreach` reaches of `segments`
// segments of length 1, and a matching steady flow file.
Files reaches(int nreach, int segments) {
    // Counts stand right-aligned in five columns: 1000 becomes one space and "1000". A count of
    // six digits would make the unsigned 5 - size() wrap to a huge padding length, so five digits
    // are the most this helper takes.
    std::string table = std::to_string(nreach);
    table.insert(0, 5 - table.size(), ' ');
    table += "\n";
    std::string flow = "0.\n0.02\n";
    for (int j = 0; j < nreach; ++j) {
        std::string n = std::to_string(segments);
        table += std::string(5 - n.size(), ' ') + n + "           1.          0.5          0.4       0.0002\n";
        // One flow line for each reach, so that the count is the only thing a limit row can fail
        // on.
        flow += "           0.           0.          0.5           3.\n";
    }
    std::string param = head(PARAM, 8) + table + "    1    0    0\n    1    1\n          0.5\n" +
                        "    1    1\n           0.           3.\n";
    return {{"control.inp", CONTROL}, {"params.inp", param}, {"flow.inp", flow}};
}

// One case of the table. A key of files is a path relative to the working directory, and a key
// that ends in a slash asks for a directory. The name becomes part of the test name and of the
// directory name, so it must be unique and hold only letters, digits and underscores.
struct Row {
    std::string name;
    Files files;
    int status;
    std::string message;      // a line of the message; empty for a normal end
    // False demands that pulse.out is absent; true only drops that check and does not demand the
    // file.
    bool outputs_made = false;  // whether pulse.out may exist after the run
};

std::vector<Row> rows() {
    std::vector<Row> r;
    // Runs the change at once and keeps only the files it leaves. The changes may therefore
    // capture locals of rows() by reference, since none is called after rows() returns.
    auto add = [&r](std::string name, std::function<void(Files&)> change, int status,
                    std::string message, bool outputs_made = false) {
        Files f = base();
        change(f);
        r.push_back({std::move(name), std::move(f), status, std::move(message), outputs_made});
    };
    const std::string eof = "Error: Unexpected end of input file.";

    // The unchanged study must pass, or the failures of the other rows would say nothing about
    // their own change.
    add("valid_study", [](Files&) {}, 0, "", true);

    // Truncated files, at every record of each file.
    for (int n = 0; n < count_lines(PARAM); ++n)
        add("param_cut_after_line_" + std::to_string(n),
            [n](Files& f) { f["params.inp"] = head(PARAM, n); }, 2, eof);
    for (int n = 0; n < count_lines(FLOW); ++n)
        add("flow_cut_after_line_" + std::to_string(n),
            [n](Files& f) { f["flow.inp"] = head(FLOW, n); }, 2, eof);
    const std::string unsteady = UNSTEADY_HEAD + UNSTEADY_SET;
    for (int n = 1; n < count_lines(unsteady); ++n)
        add("unsteady_flow_cut_after_line_" + std::to_string(n),
            [&, n](Files& f) { f["flow.inp"] = head(unsteady, n); }, 2, eof);
    // A run of 3 hours needs sets at 1, 2 and 3 hours: the file ends at a flow change.
    add("unsteady_flow_ends_during_the_run",
        [&](Files& f) { f["flow.inp"] = unsteady + UNSTEADY_SET; }, 2, eof, true);
    for (int n = 0; n < 3; ++n)
        add("control_cut_after_line_" + std::to_string(n),
            [n](Files& f) { f["control.inp"] = head(CONTROL, n); }, 2, eof);

    // Counts far above, at and below their limits, and negative.
    const std::string above = "exceeds the maximum";
    // With the row below, this pins the limit from both sides: 1000 reaches run, 1001 are refused.
    add("reaches_1001", [](Files& f) { f = reaches(1001, 1); }, 1, above);
    add("reaches_1000", [](Files& f) { f = reaches(1000, 1); }, 0, "", true);
    // Only the count changes and the table keeps its two reaches. Status 1 instead of 2 means the
    // count must be refused before its rows are read.
    add("reaches_99999", [](Files& f) { f["params.inp"] = param_line(9, "99999"); }, 1, above);
    add("reaches_0", [](Files& f) { f["params.inp"] = param_line(9, "    0"); }, 1,
        "The number of reaches must be at least 1.");
    add("reaches_negative", [](Files& f) { f["params.inp"] = param_line(9, "   -3"); }, 1,
        "The number of reaches must be at least 1.");
    add("segments_50000", [](Files& f) { f = reaches(2, 25000); }, 0, "", true);
    // 2 x 25001 = 50002, the smallest total above 50000 that two equal reaches can give.
    add("segments_50001", [](Files& f) { f = reaches(2, 25001); }, 1,
        "Error: The total number of segments exceeds the maximum.");
    add("segments_99999_in_a_reach",
        [](Files& f) {
            f["params.inp"] = param_line(10, "99999          60.          0.5          0.4       0.0002");
        },
        1, "Error: The total number of segments exceeds the maximum.");
    add("segments_negative",
        [](Files& f) {
            // The total would be -6 + 4 = -2, which a check against the maximum alone would let
            // through.
            f["params.inp"] = param_line(10, "   -6          60.          0.5          0.4       0.0002");
        },
        1, "Every reach must hold at least 1 segment.");
    add("solutes_4", [](Files& f) { f["params.inp"] = param_line(12, "    4    0    0"); }, 1, above);
    add("solutes_3", [](Files& f) {
            f["params.inp"] = param_line(12, "    3    0    0");
            // Three solutes need two more values on each reach's flow line and, below, two more
            // output names; without them the row would not test the limit alone.
            f["flow.inp"] = with_line(with_line(FLOW, 3, "       1.E-05           0.          0.5           3.           1.           2."),
                                      4, "       2.E-05       1.E-05          0.6           3.           1.           2.");
            f["control.inp"] = CONTROL + "pulse2.out\npulse3.out\n";
        }, 0, "", true);
    add("solutes_negative", [](Files& f) { f["params.inp"] = param_line(12, "   -1    0    0"); }, 1,
        "The number of solutes must be at least 1.");
    add("prints_1001", [](Files& f) { f["params.inp"] = param_line(13, " 1001    1"); }, 1, above);
    add("prints_negative", [](Files& f) { f["params.inp"] = param_line(13, "   -4    1"); }, 1,
        "The number of print locations must not be negative.");
    add("prints_0", [](Files& f) {
            // The four location lines must go along with the count, or they would be read as the
            // boundary table that comes next.
            f["params.inp"] = head(PARAM, 12) + "    0    1\n" + "    3    1\n" +
                              "           0.           3.\n          0.2          20.\n"
                              "          0.7           3.\n";
        }, 0, "", true);
    add("bounds_20001", [](Files& f) { f["params.inp"] = param_line(18, "20001    1"); }, 1, above);
    add("bounds_0", [](Files& f) { f["params.inp"] = param_line(18, "    0    1"); }, 1,
        "At least 1 upstream boundary condition must be given.");
    add("bounds_negative", [](Files& f) { f["params.inp"] = param_line(18, "   -2    1"); }, 1,
        "At least 1 upstream boundary condition must be given.");
    // The file ends right after the count, so status 1 also shows that the limit is checked before
    // any location is read.
    add("flowlocs_1001", [](Files& f) { f["flow.inp"] = "1.0\n 1001\n"; }, 1, above);
    // A column of a flow set is 13 characters wide: 38 locations take 494 columns, 39 take 507 and
    // no longer fit in 500.
    add("flowlocs_39", [](Files& f) { f["flow.inp"] = "1.0\n   39\n"; }, 1,
        "that fit on one 500-column input line.");
    // The only location, 0, lies upstream of the end of the stream at 120, and the expected
    // message is about that and not about the count.
    add("flowlocs_1", [](Files& f) { f["flow.inp"] = "1.0\n    1\n0.0\n0.0\n0.02\n0.5\n3.0\n"; }, 1,
        "The last flow location must be at (or below) the downstream boundary.");
    add("flowlocs_0", [](Files& f) { f["flow.inp"] = "1.0\n    0\n"; }, 1,
        "An unsteady flow file must give at least 2 flow locations.");
    add("flowlocs_negative", [](Files& f) { f["flow.inp"] = "1.0\n   -7\n"; }, 1,
        "An unsteady flow file must give at least 2 flow locations.");

    // Fields that are not numbers of their kind.
    add("letter_in_real", [](Files& f) { f["params.inp"] = param_line(4, "        0.05x"); }, 2,
        "'x' cannot stand in a real number");
    add("letter_in_integer", [](Files& f) { f["params.inp"] = param_line(9, "    a"); }, 2,
        "'a' cannot stand in an integer");
    add("two_points", [](Files& f) { f["params.inp"] = param_line(4, "       0.0.05"); }, 2,
        "a real number may hold only one decimal point");
    add("point_in_integer", [](Files& f) { f["params.inp"] = param_line(9, "   2."); }, 2,
        "an integer may not hold a decimal point");
    add("lone_sign_real", [](Files& f) { f["params.inp"] = param_line(5, "            -"); }, 2,
        "a sign without digits");
    add("lone_sign_integer", [](Files& f) { f["params.inp"] = param_line(9, "    +"); }, 2,
        "a sign without digits");
    add("exponent_999", [](Files& f) { f["params.inp"] = param_line(6, "      1.0E999"); }, 2,
        "the number is too large for a real value");
    // The C library's own number parsing accepts texts such as NaN, Infinity and inf, so these
    // rows check that the program refuses them as input.
    add("nan_text", [](Files& f) { f["params.inp"] = param_line(6, "          NaN"); }, 2,
        "cannot stand in a real number");
    add("infinity_text", [](Files& f) { f["params.inp"] = param_line(6, "     Infinity"); }, 2,
        "cannot stand in a real number");
    add("inf_in_flow", [](Files& f) { f["flow.inp"] = with_line(FLOW, 2, "          inf"); }, 2,
        "cannot stand in a real number");
    add("tab_in_field", [](Files& f) { f["params.inp"] = param_line(4, "\t0.05"); }, 2,
        "the field holds a tab character");
    // The number fills columns 1 to 13 and the tab stands in column 14, outside the field; in the
    // row above it stands inside.
    add("tab_after_fields_ignored",
        [](Files& f) { f["params.inp"] = param_line(4, "         0.05\tnote"); }, 0, "", true);

    // Lines longer than 500 columns: only the first 500 are read.
    add("title_of_100000_columns",
        [](Files& f) { f["params.inp"] = param_line(1, std::string(100000, 'T')); }, 0, "", true);
    // 13 characters of field and 487 spaces make 500, so the digits 99 stand in columns 501 and
    // 502.
    add("digits_past_column_500_ignored",
        [](Files& f) { f["params.inp"] = param_line(4, "         0.05" + std::string(487, ' ') + "99"); },
        0, "", true);
    add("cr_cr_lf_line_ends",
        [](Files& f) {
            std::string p;
            for (char c : PARAM) p += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
            f["params.inp"] = p;
        },
        0, "", true);

    // Files that are not there.
    add("param_is_a_directory", [](Files& f) { f.erase("params.inp"); f["params.inp/"] = ""; }, 1,
        "Error: Input File Not Found.");
    add("param_in_missing_directory",
        [](Files& f) { f["control.inp"] = "nodir/params.inp\nflow.inp\npulse.out\n"; }, 1,
        "Missing Input File: nodir/params.inp");
    add("output_in_missing_directory",
        [](Files& f) { f["control.inp"] = "params.inp\nflow.inp\nnodir/pulse.out\n"; }, 2,
        "Error: Output File Cannot Be Created.");
    add("output_is_a_directory",
        [](Files& f) { f["control.inp"] = "params.inp\nflow.inp\nout/\n"; f["out/"] = ""; }, 2,
        "Error: Output File Cannot Be Created.");

    // Output files that would replace a file of the run.
    const std::string taken = "Error: An output file may not replace another file of the run.";
    add("output_named_like_param",
        [](Files& f) { f["control.inp"] = "params.inp\nflow.inp\nparams.inp\n"; }, 1, taken);
    // The same file under another spelling: comparing the names as text would not find the
    // collision.
    add("output_named_like_flow_by_another_path",
        [](Files& f) { f["control.inp"] = "params.inp\nflow.inp\n./flow.inp\n"; }, 1, taken);
    add("output_named_like_control",
        [](Files& f) { f["control.inp"] = "params.inp\nflow.inp\ncontrol.inp\n"; }, 1, taken);
    add("output_named_echo", [](Files& f) { f["control.inp"] = "params.inp\nflow.inp\necho.out\n"; },
        1, taken);
    add("two_outputs_one_name",
        [](Files& f) {
            f["params.inp"] = param_line(12, "    2    0    0");
            f["control.inp"] = "params.inp\nflow.inp\nsame.out\nsame.out\n";
        },
        1, taken);

    // Times at the never time, and runs far too long.
    add("tfinal_at_never", [](Files& f) { f["params.inp"] = param_line(6, "     9.99E101"); }, 1,
        "the time that stands for never in the change schedule.");
    add("tstep_past_never", [](Files& f) { f["params.inp"] = param_line(4, "       1.E200"); }, 1,
        "the time that stands for never in the change schedule.");
    add("boundary_time_at_never",
        [](Files& f) { f["params.inp"] = param_line(20, "     9.99E101          20."); }, 1,
        "the time that stands for never in the change schedule.");
    // No time given here reaches 9.99E101 by itself. Steps of 1E101 arrive at 9E101, and one step
    // more would be at 1E102.
    add("last_step_past_never",
        [](Files& f) {
            f["params.inp"] = param_line(3, "       1.E101");
            // Built on the text changed just above; param_line would start again from PARAM and
            // drop that change.
            f["params.inp"] = with_line(f["params.inp"], 4, "       1.E101");
            f["params.inp"] = with_line(f["params.inp"], 6, "       9.E101");
        },
        1, "the time that stands for never in the change schedule.");
    // 1E8 / 0.05 = 2E9 steps between two prints, though the run itself still ends at 3 hours: the
    // limit must cover the print interval too.
    add("print_interval_of_2e9_steps",
        [](Files& f) { f["params.inp"] = param_line(3, "     1.0E8"); }, 1,
        "Error: The run would take more time steps than the limit allows.");
    // 5E7 / 0.05 = 1E9 steps for the whole run.
    add("a_billion_steps", [](Files& f) { f["params.inp"] = param_line(6, "        5.E7"); }, 1,
        "Error: The run would take more time steps than the limit allows.");

    // Values that would give numbers that are not finite.
    add("area_zero_steady",
        [](Files& f) { f["flow.inp"] = with_line(FLOW, 4, "       2.E-05       1.E-05           0.           3."); },
        1, "Error: The main-channel area must be greater than zero.");
    add("area_zero_in_a_later_set",
        [&](Files& f) {
            // The sets apply at 0, 1, 2 and 3 hours and the third has the zero area, so the run is
            // under way when it is read and pulse.out may already exist.
            f["flow.inp"] = unsteady + UNSTEADY_SET +
                            with_line(UNSTEADY_SET, 3, "0.5          0.0          0.6") + UNSTEADY_SET;
        },
        1, "Error: The main-channel area must be greater than zero.", true);
    add("flux_boundary_subnormal_flow",
        [](Files& f) {
            f["params.inp"] = param_line(18, "    3    2");
            // 1E-320 is greater than zero, so a test for zero flow would pass it, yet 20 / 1E-320
            // is beyond the largest double, about 1.8E308.
            f["flow.inp"] = with_line(FLOW, 2, "     1.0E-320");
        },
        1, "the mass fluxes divided by it are not finite numbers.");
    add("reach_length_1e_minus_300",
        [](Files& f) { f["params.inp"] = param_line(10, "    6     1.0E-300          0.5          0.4       0.0002"); },
        1, "Error: The segment length of a reach lies outside the range");
    // Near 1E20 neighbouring doubles are 16384 apart, so adding segments of 10 or 15 changes
    // nothing and the centres coincide.
    add("upstream_distance_1e20", [](Files& f) { f["params.inp"] = param_line(7, "       1.0E20"); }, 1,
        "Error: The distances of the segment centres do not increase:");
    // In this study a boundary value of 1e308 stays finite through the steady state
    // and every step: a normal run, whose records must hold no non-finite value.
    add("boundary_concentration_1e308",
        [](Files& f) { f["params.inp"] = param_line(19, "           0.       1.E308"); }, 0,
        "", true);
    // (lambda2 + lamhat2) x area2 = -area x alpha: the storage-zone term of the steady state divides by zero.
    add("storage_decay_zeroing_a_denominator",
        [](Files& f) {
            f["params.inp"] = head(PARAM, 11) + "    1    1    0\n" +
                              "           0.     -2.5E-04\n           0.           0.\n" +
                              PARAM.substr(head(PARAM, 12).size());
        },
        2, "Error: The concentrations are no longer finite numbers.");
    add("decay_rates_1e308",
        [](Files& f) {
            f["params.inp"] = head(PARAM, 11) + "    1    1    0\n" +
                              "       1.E308       1.E308\n           0.           0.\n" +
                              PARAM.substr(head(PARAM, 12).size());
        },
        2, "Error: The concentrations are no longer finite numbers.", true);
    add("downstream_boundary_1e308", [](Files& f) { f["params.inp"] = param_line(8, "       1.E308"); },
        2, "Error: The concentrations are no longer finite numbers.");
    return r;
}

// googletest finds this function through the namespace of Row and prints the name of a failing row
// instead of the bytes of the object.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class Hostile : public ::testing::TestWithParam<Row> {};

// Writes the row's files, runs the program once, then checks status, message, outputs and inputs
// in turn. The checks are all EXPECT, so one failure does not hide the others.
TEST_P(Hostile, EndsWithItsMessageAndStatus) {
    const Row& row = GetParam();
    const fs::path work = support::make_temp_dir("tavo-hostile-" + row.name);
    for (const auto& [name, text] : row.files) {
        if (name.ends_with('/')) {
            fs::create_directory(work / name);
            continue;
        }
        support::write_file(work / name, text);
    }
    // The console of the messages is standard output; standard error holds
    // the warnings of a run (the warnings table tests them).
    const support::Outcome outcome = support::run_with(TAVO_BIN, work, {});
    const support::RunResult run{outcome.status, outcome.out};
    EXPECT_EQ(row.status, run.status) << run.console;
    const std::string echo = support::read_file(work / "echo.out");
    support::expect_reported(run, echo, row.message);
    if (!row.outputs_made) {
        EXPECT_FALSE(fs::exists(work / "pulse.out")) << "an output file was made";
    }
    // Scans whatever .out files the run left, whatever its status, so a run that stops with an
    // error may not leave a bad number behind either. echo.out is skipped because the search is
    // for plain substrings, and its heading "Runtime Information" holds "Inf".
    for (const auto& entry : fs::directory_iterator(work)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".out" ||
            entry.path().filename() == "echo.out")
            continue;
        const std::string text = support::read_file(entry.path());
        // A row of asterisks is how Fortran-style output shows a number too wide for its field.
        for (const char* bad : {"nan", "NaN", "inf", "Inf", "*****"})
            EXPECT_EQ(std::string::npos, text.find(bad)) << entry.path().filename() << " holds " << bad;
    }
    // Inputs are read, never written.
    for (const auto& [name, text] : row.files)
        if (!name.ends_with('/')) {
            // For rows that name an input as their output, this shows that the refusal came before
            // the file was opened for writing.
            EXPECT_EQ(text, support::read_file(work / name)) << name << " changed";
        }
    // Reached after failed checks too, since none of them leaves the test early.
    fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Hostile, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
