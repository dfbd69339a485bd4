// Nothing silent: each row changes one thing of a small valid study and runs
// the real program as a user does. A value no user means is refused (exit
// 1, the report on standard output and in echo.out); a doubtful one is told,
// as one line on standard error in a run and in full by --check, while
// standard output stays empty and echo.out holds nothing of it; a message
// says what the field is and what to do. Input files are never changed.
// Rows are grouped by the item of the work they check.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run.hpp"

namespace fs = std::filesystem;

namespace {

// One reach of 60 segments of 1 L, a pulse, steady flow: resolved (Courant
// 0.72, cell Peclet 0.08) and without a warning of any kind.
const std::string CONTROL = "params.inp\nflow.inp\npulse.out\n";
const std::string PARAM =
    "A pulse down one reach\n"
    "    1\n"
    "         0.25\n"
    "        0.005\n"
    "           0.\n"
    "           3.\n"
    "           0.\n"
    "           0.\n"
    "    1\n"
    "   60          60.          0.5          0.5       0.0001\n"
    "    1    0    0\n"
    "    2    1\n"
    "          20.\n"
    "          50.\n"
    "    3    1\n"
    "           0.           0.\n"
    "          0.2           3.\n"
    "          0.5           0.\n";
// The flow of 0.02 over the area of 0.5 gives a velocity of 0.04; a step of 0.005 hr is 18 s, so
// the Courant number is 0.04 x 18 / 1 = 0.72. The row that doubles the step expects 1.44.
const std::string FLOW =
    "           0.\n"
    "         0.02\n"
    "           0.           0.          0.5           0.\n";

using Files = std::map<std::string, std::string>;

Files pulse() { return {{"control.inp", CONTROL}, {"params.inp", PARAM}, {"flow.inp", FLOW}}; }

// The files of a stored case (a fit), without its expected results.
Files stored(const std::string& name) {
    Files f;
    // The iterator does not descend into subdirectories, and the extension leaves out other files,
    // so a row starts with inputs only.
    for (const auto& e : fs::directory_iterator(fs::path(TEST_CASES_DIR) / name))
        if (e.is_regular_file() && e.path().extension() == ".inp")
            f[e.path().filename().string()] = support::read_file(e.path());
    return f;
}

// `text` with its first `from` replaced by `to`; a `from` it lacks fails the row.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    // Without this check a changed base text would leave a row running the unchanged study.
    if (at == std::string::npos) {
        ADD_FAILURE() << "the study lacks \"" << from << "\"";
        return text;
    }
    // Only the first match changes, so `from` must hold enough of its surroundings to pick out one
    // field.
    return text.replace(at, from.size(), to);
}

// One study, the command that runs it and what it must tell. The name also becomes part of the
// test's name and of its directory's, so it must be unique and hold only letters, digits and
// underscores.
struct Row {
    std::string name;
    std::string program;            // tavo or tavofit
    Files files;
    std::vector<std::string> args;  // --check, --warn, ...
    // 0 for a run or check that ends, with or without warnings; 1 for a refused value or a missing
    // control file; 2 for a field that cannot be read.
    int status;
    // Each is looked for as a part of the stream. With status 0 an empty list means that standard
    // error must be empty; with another status it leaves the stream unchecked.
    std::vector<std::string> err;   // texts standard error holds
    std::vector<std::string> out;   // texts standard output holds; none: it is empty
};

// GoogleTest finds this by its name and signature when it prints a parameter; without it a row
// would show as raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// One file of the study changed: `file` with `from` replaced by `to`.
Files with(Files f, const std::string& file, const std::string& from, const std::string& to) {
    // `f` is a copy, so the caller's study stays as it was and calls can be nested to change
    // several fields. A file name the study lacks gives an empty text, in which `replaced` then
    // reports `from` as missing.
    f[file] = replaced(f[file], from, to);
    return f;
}

// Builds every row from unchanged base studies, so that no row depends on another. Replacements
// mostly keep the width of a field, since a shift would move the later numbers of the record into
// other columns; rows about layout break this on purpose.
std::vector<Row> rows() {
    std::vector<Row> r;
    const Files base = pulse();
    const Files fit = stored("fit-dynamic-two-reaches");

    // 1. Implied decimals told: a run names the field in one line, --check in full;
    //    the header of --check gives the run's span.
    r.push_back({"implied_end_time", "tavo", with(base, "params.inp", "           3.\n", "            5\n"), {}, 0,
                 {"tavo: warning: params.inp, line 6, columns 1-13: Ending Time {TFINAL} \"5\" has no "
                  "decimal point and reads as 5e-05; write 5.0 if you meant 5 hours\n"},
                 {}});
    // Five decimals are implied: 2E-5 becomes 2e-10, as 5 becomes 5e-05 in the row above. The
    // pattern needs two zeros on one line, so it passes over the first line of the flow file and
    // hits the third.
    r.push_back({"implied_lateral_inflow_check", "tavo", with(base, "flow.inp", "           0.           0.", "         2E-5           0."),
                 {"--check"}, 0, {},
                 {"WARNING: flow.inp, line 3, columns 1-13 (reach 1, lateral inflow): \"2E-5\" has no "
                  "decimal point, so the layout takes its last digits as decimals\n  and it reads as "
                  "2e-10; write 2.0E-5 if you meant 2E-5 L^3/s-L.\n",
                  "1 warning; docs/messages.md says what to do about them."}});
    // 0.25 / 0.005 gives 50 steps to a print interval. Thirteen intervals make 650 steps and end
    // at 3.25 hr, one interval past the ending time; the initial state adds the fourteenth record.
    r.push_back({"check_gives_span_and_work", "tavo", base, {"--check"}, 0, {},
                 {"Span: from 0 to 3 hr, 650 time steps (13 print intervals of 50 steps), 14 records; "
                  "the last step ends at 3.25 hr.\nWork: 60 segments x 650 steps = 3.9e+04 segment-steps.\n",
                  "No warnings."}});

    // 2. Times that cannot be meant, and the work of a run or fit.
    r.push_back({"boundary_in_minutes", "tavo", with(base, "params.inp", "          0.2           3.\n          0.5",
                                                     "          12.           3.\n          30."), {}, 0,
                 {"tavo: warning: upstream boundary condition 2 and the 1 after it begin after the end "
                  "of the run (condition 2 at 12 hr, the last step ends at 3.25 hr): they are never "
                  "applied; are the times in hours?\n"},
                 {}});
    // The 0.2 in the pattern ties it to the second boundary condition. With its 3 gone all three
    // conditions hold zero, and with steady flow nothing is left to change.
    r.push_back({"boundary_never_changes", "tavo", with(base, "params.inp", "          0.2           3.", "          0.2           0."), {}, 0,
                 {"tavo: warning: the upstream boundary keeps its initial value for the whole run (to "
                  "3.25 hr) and the flow is steady: the run repeats its initial steady state at every step\n"},
                 {}});
    // The whole flow file is replaced, as an interval other than zero goes with another layout:
    // here two columns of flow values. The second set would begin at 15 hr, but the last step ends
    // at 3.25 hr.
    r.push_back({"flow_interval_longer_than_run", "tavo",
                 with(base, "flow.inp", FLOW,
                      "          15.\n    2\n           0.\n          61.\n"
                      "           0.           0.\n         0.02         0.02\n"
                      "          0.5          0.5\n           0.           0.\n"),
                 {}, 0,
                 {"tavo: warning: the flow interval {QSTEP} of 15 hr is longer than the run (0 to 3.25 "
                  "hr): flow set 2 begins after the end and only the first set is used"},
                 {}});
    {
        // Segments stay 1 L long; only their number grows.
        Files big = with(base, "params.inp", "   60          60.", "20000       20000.");
        big["params.inp"] = replaced(big["params.inp"], "        0.005\n", "       3.E-06\n");
        big["params.inp"] = replaced(big["params.inp"], "         0.25\n", "          0.1\n");
        // 0.1 / 3e-06 gives 33333 whole steps to an interval, and 31 intervals make 1033323; times
        // 20000 segments that is 2.067e+10, above the bound of 1e+10. The study is only checked,
        // because running it would take too long for a test.
        r.push_back({"run_above_the_work_bound_check", "tavo", big, {"--check"}, 0, {},
                     {"Work: 20000 segments x 1033323 steps = 2.067e+10 segment-steps.",
                      "WARNING: the run takes 2.07e+10 segment-steps (20000 segments), above 1e+10: it may "
                      "take long"}});
    }
    // The ending time drops from 2.0 to 0.5 hr while the last observation stays at 1.2 hr. The
    // message must give both ends, since the model runs of the fit go on to 1.21 hr and the final
    // simulation stops at 0.52 hr.
    r.push_back({"observations_after_the_run", "tavofit", with(fit, "params.inp", "0.0\n2.0\n", "0.0\n0.5\n"), {}, 0,
                 {"tavofit: warning: reach 1: the last observation, at 1.2 hr, lies after the end of the "
                  "run (ending time {TFINAL} 0.5 hr, last step at 0.52 hr): the model runs of this fit "
                  "run on to 1.21 hr, the final simulation does not; are the times in hours?\n"},
                 {}});
    // Moves the first observation of reach 2 from 510 to 490, just short of the 500 where the
    // reach begins. The fit still ends with status 0.
    r.push_back({"steady_observation_outside_its_reach", "tavofit",
                 with(stored("fit-steady-survey"), "data.inp", "       510.0000    5.15952E+00", "       490.0000    5.15952E+00"),
                 {}, 0,
                 {"tavofit: warning: reach 2: observation 1, at distance 490, lies outside the reaches of "
                  "its fit (500 to 1000)"},
                 {}});
    // 35 x 244 = 8540 is the work of one model run; the number of runs is told only as an
    // estimate.
    r.push_back({"fit_work_check", "tavofit", fit, {"--check"}, 0, {},
                 {"Fit of reach 1: 35 segments x 244 steps = 8540 segment-steps per model run; some 40 "
                  "model runs (3 parameters, up to 50 iterations).\n"}});

    // 3. A run says what --check would say, in one line.
    r.push_back({"coarse_time_step", "tavo", with(base, "params.inp", "        0.005\n", "         0.01\n"), {}, 0,
                 {"tavo: warning: 1 resolution warning (Courant 1.44 in reach 1): see tavo --check\n"}, {}});

    // 4. tavofit --check reads the observed data file with the run's reader.
    r.push_back({"fit_check_reads_observations", "tavofit", with(fit, "data.inp", "         0.0800    4", "\t0.0800    4"),
                 {"--check"}, 2, {},
                 {"  File    : data.inp\n  Line    : 4\n  Columns : 1-15\n  Value   : reach 1, observation 1, time\n"
                  "  Text    : \"<TAB>0.0800    4.20\"\n  Reason  : the field holds a tab character; replace tabs by spaces",
                  "Nothing was run and no file was written."}});

    // 5. Values without meaning refused, doubtful ones told.
    r.push_back({"negative_exchange", "tavo", with(base, "params.inp", "       0.0001\n", "      -0.0001\n"), {}, 1, {},
                 {"Error: The storage-zone exchange coefficient must not be negative:"}});
    // Two equal numbers stand side by side here; the sign goes on the first, the dispersion, and
    // the storage area keeps its 0.5.
    r.push_back({"negative_dispersion", "tavo", with(base, "params.inp", "          0.5          0.5", "         -0.5          0.5"), {}, 1, {},
                 {"Error: The dispersion coefficient must not be negative:"}});
    {
        // The last flag of the counts record turns sorption on, which calls for one more record of
        // five values for the reach. The fourth of them is the distribution coefficient.
        Files sorbing = with(base, "params.inp", "    1    0    0\n",
                             "    1    0    1\n       1.E-04       1.E-04           1.         -0.5           0.\n");
        r.push_back({"negative_distribution_coefficient", "tavo", sorbing, {}, 1, {},
                     {"Error: The distribution coefficient {kd} must not be negative:", "Solute Number   :     1"}});
        // Sets the distribution coefficient back to a positive 0.5, so that the rate is the only
        // value left to refuse.
        r.push_back({"negative_sorption_rate", "tavo",
                     with(sorbing, "params.inp", "       1.E-04       1.E-04           1.         -0.5",
                          "      -1.E-04       1.E-04           1.          0.5"), {}, 1, {},
                     {"Error: The main-channel sorption rate coefficient must not be negative:"}});
    }
    // The exchange coefficient in the pattern picks the second 0.5 of the record, the storage
    // area, and not the dispersion before it.
    r.push_back({"zero_storage_area", "tavo", with(base, "params.inp", "          0.5       0.0001", "           0.       0.0001"), {}, 1, {},
                 {"Error: The storage area specified must be greater than zero."}});
    // The middle flag turns decay on and adds its record. The growth is taken to the end of the
    // last step, 3.25 hr or 11700 s, not to the ending time: e^1.17 = 3.222.
    r.push_back({"negative_decay_is_production", "tavo",
                 with(base, "params.inp", "    1    0    0\n", "    1    1    0\n      -1.E-04           0.\n"), {}, 0,
                 {"tavo: warning: solute 1, reach 1: the main-channel decay coefficient -0.0001 per second is "
                  "negative and is taken as first-order production: it multiplies the concentration by up "
                  "to e^(0.0001 x 11700 s) = 3.222 over the run\n"},
                 {}});
    // A negative inflow is told and the run goes on, unlike a negative dispersion or exchange
    // coefficient, which ends it with status 1.
    r.push_back({"negative_lateral_inflow", "tavo", with(base, "flow.inp", "           0.           0.", "       -1.E-5           0."), {}, 0,
                 {"tavo: warning: reach 1: the lateral inflow -1e-05 L^3/s-L is negative"}, {}});

    // 10. Messages a user can act on.
    r.push_back({"read_error_names_the_quantity", "tavo", with(base, "params.inp", "          60.", "        6.0.0"), {}, 2, {},
                 {"  Columns : 6-18\n  Value   : reach 1, reach length\n  Text    : \"6.0.0\"\n"}});
    // A tab looks like blanks in a terminal, so the report must spell it out.
    r.push_back({"tab_shown", "tavo", with(base, "params.inp", "         0.25\n", "0.25\t\n"), {}, 2, {},
                 {"  Value   : Requested Print Interval {PSTEP}\n  Text    : \"0.25<TAB>\"\n",
                  "replace tabs by spaces"}});
    // Cut by columns, 6-18 of this line would hold ". 0.5 0.5 0.0", which cannot be one number, so
    // the reader has to refuse it and explain the layout.
    r.push_back({"free_format_line", "tavo", with(base, "params.inp", "   60          60.          0.5          0.5       0.0001",
                                                  "60 60. 0.5 0.5 0.0001"), {}, 2, {},
                 {"Reason  : the field holds numbers separated by blanks; this record is read in fixed "
                  "columns (columns 1-5, 6-18, 19-31, 32-44, 45-57), one number in each"}});
    // Here the five characters fit the first field exactly and read as 100, so the line itself is
    // only warned about. The limit on solutes then refuses the run, and both streams must speak.
    r.push_back({"free_format_counts", "tavo", with(base, "params.inp", "    1    0    0\n", "1 0 0\n"), {}, 1,
                 {"tavo: warning: params.inp, line 11, columns 1-5: Number of Solutes {NSOLUTE} \"1 0 0\" "
                  "holds blanks between its digits, which the reader ignores: it reads as 100; this record "
                  "is read in fixed columns (columns 1-5, 6-10, 11-15)\n"},
                 {"The number of solutes specified exceeds the maximum."}});
    // The expected text stops at the parenthesis, so what follows it is not compared.
    r.push_back({"no_control_file", "tavo", {{"params.inp", PARAM}}, {}, 1,
                 {"tavo: there is no control.inp in the current directory ("},
                 {"Missing Input File:                              control.inp"}});
    // The study needs no meaningful file, only the absence of control.inp; the hint must name the
    // program that was started.
    r.push_back({"no_control_file_fit", "tavofit", {{"notes.txt", "x\n"}}, {}, 1,
                 {"run it in the study's directory, or name that directory: tavofit STUDY\n"},
                 {"Missing Input File:"}});
    {
        // The site of fit 1 at the last segment centre of its domain, which
        // the placement puts a rounding error beyond it (345.04 against
        // 345.03999999999996), with either interpolation option.
        Files site = with(fit, "params.inp", "boundary flux\n0.0\n", "boundary flux\n0.04\n");
        site["params.inp"] = replaced(site["params.inp"], "    2    1\n       150.0\n", "    2    0\n       345.04\n");
        // Status 0 with both lists empty demands silence on both streams: the site is accepted
        // without a warning.
        r.push_back({"site_at_the_domain_end", "tavofit", site, {}, 0, {}, {}});
        // Only the interpolation option differs from the row above.
        r.push_back({"site_at_the_domain_end_interpolated", "tavofit",
                     with(site, "params.inp", "    2    0\n", "    2    1\n"), {}, 0, {}, {}});
    }
    // The warnings asked for by --warn belong on standard output; the empty list before them makes
    // standard error stay empty.
    r.push_back({"warn_alone", "tavofit", stored("fit-reach-without-observations"), {"--warn"}, 0, {},
                 {"tavofit: warning: reach 2: DaI "}});
    return r;
}

// Adds nothing to the base class, as each row makes its own directory. The rows are listed under
// Items/Told, apart from the plain Told tests below.
class Told : public ::testing::TestWithParam<Row> {};

TEST_P(Told, StatusMessagesAndUnchangedInputs) {
    const Row& row = GetParam();
    support::TempDir dir("tavo-told-" + row.name);
    for (const auto& [name, text] : row.files) support::write_file(dir / name, text);
    // Both programs are expected in one directory, so the path of tavo also leads to tavofit.
    const fs::path binary = fs::path(TAVO_BIN).parent_path() / row.program;
    const support::Outcome run = support::run_with(binary, dir.path(), row.args);

    EXPECT_EQ(row.status, run.status) << run.out << run.err;
    for (const auto& text : row.err) EXPECT_NE(run.err.find(text), std::string::npos) << text << "\nstderr:\n" << run.err;
    for (const auto& text : row.out) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\nstdout:\n" << run.out;
    // Without this a row that expects no output would pass whatever the program printed.
    if (row.out.empty()) {
        EXPECT_EQ("", run.out);
    }
    // A refused study may explain itself on standard error even where the row lists no text, so
    // silence is demanded only of status 0.
    if (row.err.empty() && row.status == 0) {
        EXPECT_EQ("", run.err);
    }
    // What is told on standard error is not in echo.out.
    const std::string echo = support::read_file(dir / "echo.out");
    for (const auto& line : support::lines_of(run.err))
        if (!line.empty()) {
            // The program's name is cut off first: "tavo: warning: x" is looked for as "warning:
            // x", which would also be found if the echo held the message without that prefix.
            EXPECT_EQ(echo.find(line.substr(line.find(": ") + 2)), std::string::npos) << line;
        }
    for (const auto& [name, text] : row.files) EXPECT_EQ(text, support::read_file(dir / name)) << name << " changed";
}

// The generator lambda names each test after its row, so a failure shows the row and not an index.
INSTANTIATE_TEST_SUITE_P(Items, Told, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

// tavo DIR runs in DIR exactly as from inside it.
TEST(Told, DirectoryArgumentRunsThere) {
    // The same study lies in two places: one is run from inside, the other by name from the
    // directory above it.
    support::TempDir inside("tavo-told-inside"), parent("tavo-told-parent");
    const fs::path named = parent / "study";
    fs::create_directory(named);
    for (const auto& [name, text] : pulse()) {
        support::write_file(inside / name, text);
        support::write_file(named / name, text);
    }
    const support::Outcome a = support::run_with(TAVO_BIN, inside.path(), {});
    const support::Outcome b = support::run_with(TAVO_BIN, parent.path(), {"study"});
    EXPECT_EQ(0, a.status);
    EXPECT_EQ(0, b.status) << b.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(support::read_file(inside / "pulse.out"), support::read_file(named / "pulse.out"));
    // The date line may differ between two runs, so it is left out of the comparison.
    EXPECT_EQ(support::without_date_line(support::read_file(inside / "echo.out")),
              support::without_date_line(support::read_file(named / "echo.out")));
    // The output must go to the named directory and not to the one the program was started in.
    EXPECT_FALSE(fs::exists(parent / "echo.out"));
    // The directory must also be understood after an option.
    const support::Outcome c = support::run_with(TAVO_BIN, parent.path(), {"--check", "study"});
    EXPECT_EQ(0, c.status);
    EXPECT_NE(c.out.find("No warnings."), std::string::npos) << c.out;
}

// --warn alone tells what --summary FILE --warn tells, and changes no file of the fit.
TEST(Told, WarnAloneChangesNoFile) {
    // Two copies are needed, since each run writes its output files beside its inputs.
    support::TempDir plain("tavo-told-plain"), warned("tavo-told-warned");
    for (const auto& [name, text] : stored("fit-reach-without-observations")) {
        support::write_file(plain / name, text);
        support::write_file(warned / name, text);
    }
    const support::Outcome a = support::run_with(TAVOFIT_BIN, plain.path(), {});
    const support::Outcome b = support::run_with(TAVOFIT_BIN, warned.path(), {"--warn"});
    EXPECT_EQ(0, a.status);
    EXPECT_EQ(0, b.status);
    EXPECT_EQ("", a.out);
    // Shows that the option had something to tell; otherwise equal files would prove little.
    EXPECT_NE("", b.out);
    for (const char* name : {"estimates.out", "report.out", "conc.out"})
        EXPECT_EQ(support::read_file(plain / name), support::read_file(warned / name)) << name;
    EXPECT_EQ(support::without_date_line(support::read_file(plain / "echo.out")),
              support::without_date_line(support::read_file(warned / "echo.out")));
}

// Every example runs clean: nothing on standard error, nothing on standard output.
TEST(Told, ExamplesRunClean) {
    for (const auto& e : fs::directory_iterator(fs::path(TEST_CASES_DIR) / ".." / ".." / "examples")) {
        // Passes over entries that are not studies, plain files among them.
        if (!fs::exists(e.path() / "control.inp")) continue;
        const std::string name = e.path().filename().string();
        support::TempDir dir("tavo-told-example-" + name);
        // The example is run in a copy, so its own directory gains no output files.
        for (const auto& f : fs::directory_iterator(e.path()))
            if (f.is_regular_file()) fs::copy(f.path(), dir / f.path().filename().string());
        // True only when the name begins with "fit-"; that prefix decides which program runs the
        // example.
        const bool fit = name.rfind("fit-", 0) == 0;
        const support::Outcome run = support::run_with(fit ? TAVOFIT_BIN : TAVO_BIN, dir.path(), {});
        EXPECT_EQ(0, run.status) << name;
        EXPECT_EQ("", run.out) << name;
        EXPECT_EQ("", run.err) << name;
    }
}

}  // namespace
