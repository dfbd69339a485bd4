// Nothing silent in a fit: each row changes one thing of a stored fit (or
// builds a study at the limits) and runs tavofit as a user does. A count or
// a fit that cannot be meant is refused (exit 1, the report on standard
// output and in echo.out); times one step apart are accepted; weights that
// vanish end as the engine's error, never as an exact fit; counts and reach
// numbers print whole. Input files are never changed. Rows are grouped by
// the item of the work they check.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/run.hpp"

namespace fs = std::filesystem;

namespace {

std::string f13(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%13.6E", v);
    return buf;
}

// A steady-state fit of 1000 reaches of 10 segments (10000 segments), 1000
// print locations, 20000 boundary conditions and 20000 observations in the
// last reach, where the layouts' fields hold 3 or 4 digits.
std::map<std::string, std::string> at_limits() {
    constexpr int reaches = 1000, nseg = 10, locations = 1000, conditions = 20000, n = 20000;
    constexpr double length = 10.0;
    // Steady state (time step 0), one solute decaying in the main channel.
    std::string p = "Whole numbers at the limits\n    1\n";
    for (int k = 0; k < 6; ++k) p += f13(0) + "\n";
    p += " 1000\n";
    for (int r = 0; r < reaches; ++r)
        p += "   " + std::to_string(nseg) + f13(length) + f13(1.0) + f13(0.3) + f13(1e-4) + "\n";
    p += "    1    1    0\n";
    for (int r = 0; r < reaches; ++r) p += f13(1e-6) + f13(0.0) + "\n";
    p += " 1000    0\n";
    for (int k = 1; k <= locations; ++k) p += f13(length * k - 5.0) + "\n";
    p += "20000    1\n";
    for (int k = 0; k < conditions; ++k) p += f13(k) + f13(10.0) + "\n";
    std::string flow = f13(0) + "\n" + f13(0.2) + "\n";
    for (int r = 0; r < reaches; ++r) flow += f13(0) + f13(0) + f13(1.0) + f13(0) + "\n";
    // Reach 1000 is observed: 20000 distances inside it, a little off the
    // profile of the starting values.
    std::string data;
    for (int r = 1; r < reaches; ++r) data += "    0\n";
    data += "20000\n";
    const double first = length * (reaches - 1) + 0.5;
    for (int i = 0; i < n; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%15.6f%15.6E\n", first + 9.0 * i / (n - 1), 7.4 - 1e-6 * i);
        data += buf;
    }
    std::string settings = "    0\n    1\n   10\n00202\n\n\n\n";
    for (int k = 1; k <= 10; ++k) settings += k == 5 ? "    0          1.0\n" : "    1          1.0\n";
    return {{"control.inp", "params.inp\nflow.inp\ndata.inp\nsettings.inp\nestimates.out\nreport.out\n"
                            "profile.out\n"},
            {"params.inp", p},
            {"flow.inp", flow},
            {"data.inp", data},
            {"settings.inp", settings}};
}

using Files = std::map<std::string, std::string>;

// The input files of a stored case, without its expected results.
Files stored(const std::string& name) {
    Files f;
    for (const auto& e : fs::directory_iterator(fs::path(TEST_CASES_DIR) / name))
        if (e.is_regular_file() && e.path().extension() == ".inp")
            f[e.path().filename().string()] = support::read_file(e.path());
    return f;
}

// `f` with the first `from` of `file` replaced by `to`; a `from` it lacks
// fails the row.
Files with(Files f, const std::string& file, const std::string& from, const std::string& to) {
    std::string& text = f[file];
    const auto at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << file << " lacks \"" << from << "\"";
    else text.replace(at, from.size(), to);
    return f;
}

// The same for the stored case `name`.
Files with(const std::string& name, const std::string& file, const std::string& from,
           const std::string& to) {
    return with(stored(name), file, from, to);
}

struct Row {
    std::string name;
    // Made when the row runs: the rows are listed when the test program
    // starts, and a large study kept from then on would be part of every
    // program the tests start (a fork copies it).
    std::function<Files()> files;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out;  // texts standard output holds; none: it is empty
    std::vector<std::pair<std::string, std::string>> written = {};  // a file and a text it holds
    std::vector<std::pair<std::string, std::string>> absent = {};   // a file and a text it lacks
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

std::vector<Row> rows() {
    std::vector<Row> r;
    const std::string fit = "fit-dynamic-two-reaches";
    const std::string first_count = "\n   29\n";

    // 6. Counts read right.
    r.push_back({"count_negative", [=] { return with(fit, "data.inp", first_count, "\n   -1\n"); }, {}, 1,
                 {"Error: The number of observations must not be negative.",
                  "          Reach                             :     1\n"
                  "          Number of Observations Specified  :    -1\n"
                  "          File                              : data.inp\n"
                  "          Line                              :     3\n"}});
    r.push_back({"count_in_columns_6_7", [=] { return with(fit, "data.inp", first_count, "\n     29\n"); }, {}, 1,
                 {"Error: The count of observations stands outside columns 1 to 5.",
                  "this record holds the number 29 in columns 6-7.", "Text             : \"     29\"\n"}});

    // 7. Fits that cannot start are refused before the fit; weights that
    //    vanish are the engine's error for too few nonzero weights.
    r.push_back({"dispersion_start_below_bound",
                 [=] { return with(fit, "params.inp", "   20        200.0          2.0", "   20        200.0          0.0"); },
                 {}, 1,
                 {"Error: The fit of reach 1 cannot start: a parameter lies below",
                  "  Parameter               : Dispersion Coefficient\n"
                  "  Status                  : Estimated (the starting value)\n"
                  "  Value                   :   0.00000000E+00\n"
                  "  Smallest Value Accepted :   1.00000000E-02\n"},
                 {}, {{"estimates.out", "Parameter Estimation"}, {"report.out", "STARPAC"}}});
    r.push_back({"dispersion_start_below_bound_check",
                 [=] { return with(fit, "params.inp", "   20        200.0          2.0", "   20        200.0          0.0"); },
                 {"--check"}, 1,
                 {"Error: The fit of reach 1 cannot start: a parameter lies below",
                  "  Parameter               : Dispersion Coefficient\n"}});
    r.push_back({"fixed_storage_decay_below_bound",
                 [=] {
                     return with(fit, "params.inp", "    1    0    0\n",
                                 "    1    1    0\n          0.0      -4.0E-3\n          0.0      -4.0E-3\n");
                 },
                 {}, 1,
                 {"Error: The fit of reach 1 cannot start: a parameter lies below",
                  "  Parameter               : Storage Zone First-Order Decay Rate\n"
                  "  Status                  : Fixed (held during the fit)\n"
                  "  Value                   :  -4.00000000E-03\n"
                  "  Smallest Value Accepted :   0.00000000E+00\n"}});
    r.push_back({"weights_revised_to_zero",
                 [=] {
                     return with(with(fit, "settings.inp", "\n    0\n", "\n    1\n"), "params.inp",
                                 "0.05         10.0", "0.05         1.0E199");
                 },
                 {}, 0, {},
                 {{"report.out", " THE NUMBER OF ELEMENTS IN WT       NOT EQUAL TO ZERO     IS      0.\n"},
                  {"report.out", " THE WEIGHTS ARE THOSE THE MODEL ROUTINE SET AT THE STARTING VALUES"}},
                 {{"report.out", "EXACTLY ZERO"}}});

    // 8. Times one step apart as written are one step apart.
    const std::string first_two = "   29\n         0.0800    4.20663E-07\n";
    r.push_back({"observations_one_step_apart",
                 [=] {
                     return with(fit, "data.inp", first_two,
                                 "   31\n         0.0100    0.0\n         0.0150    0.0\n"
                                 "         0.0800    4.20663E-07\n");
                 },
                 {}, 0, {}});
    r.push_back({"observations_truly_closer",
                 [=] {
                     return with(fit, "data.inp", first_two,
                                 "   31\n         0.0100    0.0\n         0.0149    0.0\n"
                                 "         0.0800    4.20663E-07\n");
                 },
                 {}, 1, {"The time between successive observations must be greater than the timestep."}});

    // 9. Numbers print whole.
    r.push_back({"counts_and_reaches_at_the_limits", at_limits, {}, 0, {},
                 {{"echo.out", "\n          Number of Spatial Segments    : 10000\n"},
                  {"echo.out", "\n          Number of Print Locations : 1000\n"},
                  {"echo.out", "\n          Number of Upstream Boundary Conditions: 20000\n"},
                  {"echo.out", "\n          Observed Concentration Data, Reach #999\n"},
                  {"echo.out", "\n          Observed Concentration Data, Reach #1000\n"},
                  {"echo.out", "\n          Number of Observations:20000\n"},
                  {"echo.out", "\n          Number of Observations:  0\n"},
                  {"estimates.out", "\n  Parameter Estimation, Reach #1000\n"},
                  {"estimates.out", "\n  Estimated Parameters, Reach #1000\n"},
                  {"report.out", "\n     STARPAC output for Reach #1000\n"},
                  {"report.out", "\n BASED ON DEGREES OF FREEDOM     20000 -   1 = 19999\n"},
                  {"report.out", "\n 9999                 9994.9993"},
                  {"report.out", "\n 10000                 9994.9998"},
                  {"report.out", "\n 20000                 9999.5000"}},
                 // (the engine report's banners are rows of asterisks)
                 {{"echo.out", "***"}, {"estimates.out", "***"}}});
    return r;
}

class ToldFit : public ::testing::TestWithParam<Row> {};

TEST_P(ToldFit, StatusMessagesFilesAndUnchangedInputs) {
    const Row& row = GetParam();
    support::TempDir dir("tavo-told-fit-" + row.name);
    const Files files = row.files();
    for (const auto& [name, text] : files) support::write_file(dir / name, text);
    const support::Outcome run = support::run_with(TAVOFIT_BIN, dir.path(), row.args);
    EXPECT_EQ(row.status, run.status) << run.out << run.err;
    for (const auto& text : row.out) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\nstdout:\n" << run.out;
    if (row.out.empty()) {
        EXPECT_EQ("", run.out);
    }
    if (row.status == 0) {
        EXPECT_EQ("", run.err);
    }
    // A refusal of a run stands in echo.out too; --check writes no file.
    const bool check = !row.args.empty() && row.args.front() == "--check";
    EXPECT_EQ(check, !fs::exists(dir / "echo.out"));
    const std::string echo = check ? "" : support::read_file(dir / "echo.out");
    if (row.status == 1 && !check) {
        EXPECT_NE(echo.find(row.out.front()), std::string::npos) << echo;
    }
    for (const auto& [name, text] : row.written)
        EXPECT_NE(support::read_file(dir / name).find(text), std::string::npos) << name << ": " << text;
    for (const auto& [name, text] : row.absent)
        EXPECT_EQ(support::read_file(dir / name).find(text), std::string::npos) << name << ": " << text;
    for (const auto& [name, text] : files) EXPECT_EQ(text, support::read_file(dir / name)) << name << " changed";
}

INSTANTIATE_TEST_SUITE_P(Items, ToldFit, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
