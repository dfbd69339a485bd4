// Hostile settings and observed data files: every one ends with a clear
// message and the exit status of its kind (1 for a rejected input, 2 for an
// unreadable line or an early end of file), or runs normally; none crashes,
// hangs, writes a value that is not a finite number, or changes an input.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "support/expect.hpp"
#include "support/files.hpp"
#include "support/run.hpp"
#include "study.hpp"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

struct Row {
    std::string name;
    std::function<void(Files&)> change;
    int status;
    std::string message;  // on the console and in echo.out; empty: the console stays empty
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The inputs of a small two-reach dynamic fit, made once by tavo.
const Files& base() {
    static const Files files = [] {
        study::Study s;
        s.reaches = {{20, 100.0, 0.5, 0.3, 1e-4}, {20, 100.0, 1.0, 0.5, 3e-4}};
        s.prtloc = {90.0, 190.0};
        s.tfinal = 0.8;
        s.obs_to = 0.6;
        const fs::path dir = support::make_temp_dir("tavofit-hostile-base");
        const auto records = study::simulate(dir, s);
        study::write_params(dir, "params.inp", s);
        study::write_data(dir, s, records, {1, 2});
        study::write_settings(dir, 0, {1, 3});
        study::write_fit_control(dir, "params.inp");
        Files f;
        for (const char* name : {"control.inp", "params.inp", "flow.inp", "data.inp", "settings.inp"})
            f[name] = support::read_file(dir / name);
        fs::remove_all(dir);
        return f;
    }();
    return files;
}

using support::lines_of;

std::string joined(const std::vector<std::string>& v, std::size_t n) {
    std::string s;
    for (std::size_t k = 0; k < n && k < v.size(); ++k) s += v[k] + "\n";
    return s;
}

// The file with line n (1-based) replaced.
std::string with_line(const std::string& text, std::size_t n, const std::string& line) {
    auto v = lines_of(text);
    v[n - 1] = line;
    return joined(v, v.size());
}

std::string obs(double t, const std::string& c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%15.6E", t);
    return buf + c;
}

std::vector<Row> rows() {
    std::vector<Row> r;
    const std::string eof = "Error: Unexpected end of input file.";
    const std::string unreadable = "Error: Unreadable value in input file.";
    r.push_back({"valid_fit", [](Files&) {}, 0, ""});
    // Truncated settings file, at every record.
    for (std::size_t n = 0; n < 17; ++n)
        r.push_back({"settings_cut_after_" + std::to_string(n),
                     [n](Files& f) { f["settings.inp"] = joined(lines_of(f["settings.inp"]), n); }, 2,
                     eof});
    // Truncated data file: in the count record of reach 1, inside its block, at
    // reach 2's count and inside reach 2's block (reach 1 is fitted first).
    const std::size_t n1 = std::stoul(lines_of(base().at("data.inp"))[0]);
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, n1 / 2, n1 + 1, n1 + 3})
        r.push_back({"data_cut_after_" + std::to_string(n),
                     [n](Files& f) { f["data.inp"] = joined(lines_of(f["data.inp"]), n); }, 2, eof});
    // Counts far above, at and around the limit, negative.
    r.push_back({"count_20001", [](Files& f) { f["data.inp"] = with_line(f["data.inp"], 1, "20001"); },
                 1, "Error: The number of observations exceeds the maximum."});
    r.push_back({"count_99999", [](Files& f) { f["data.inp"] = with_line(f["data.inp"], 1, "99999"); },
                 1, "Error: The number of observations exceeds the maximum."});
    // A negative count is refused: read as none, it would join reach 1 to the
    // fit of reach 2 without a word.
    r.push_back({"count_negative",
                 [](Files& f) {
                     auto v = lines_of(f["data.inp"]);
                     const std::size_t n1 = std::stoul(v[0]);
                     v.erase(v.begin(), v.begin() + 1 + n1);
                     f["data.inp"] = "   -7\n" + joined(v, v.size());
                 },
                 1, "Error: The number of observations must not be negative."});
    // A count outside columns 1 to 5 would read as 0 and make the first
    // observation line the next reach's count.
    r.push_back({"count_in_columns_6_7",
                 [](Files& f) {
                     auto v = lines_of(f["data.inp"]);
                     f["data.inp"] = with_line(f["data.inp"], 1, "     " + v[0].substr(v[0].find_first_not_of(' ')));
                 },
                 1, "Error: The count of observations stands outside columns 1 to 5."});
    // Fields a number reader must refuse.
    for (const auto& [name, text] :
         std::vector<std::pair<std::string, std::string>>{{"letters", "        1.5abc"},
                                                          {"two_points", "        1.5.3"},
                                                          {"huge_exponent", "      1.0E999"},
                                                          {"nan_text", "          NaN"},
                                                          {"infinity_text", "     Infinity"},
                                                          {"tab", "\t1.0"}}) {
        const std::string field = text;
        r.push_back({"concentration_" + name,
                     [field](Files& f) { f["data.inp"] = with_line(f["data.inp"], 2, obs(0.02, field)); },
                     2, unreadable});
    }
    r.push_back({"count_letters", [](Files& f) { f["data.inp"] = with_line(f["data.inp"], 1, "  1x3"); },
                 2, unreadable});
    r.push_back({"iweight_letters",
                 [](Files& f) { f["settings.inp"] = with_line(f["settings.inp"], 1, "    A"); }, 2,
                 unreadable});
    r.push_back({"scale_huge",
                 [](Files& f) { f["settings.inp"] = with_line(f["settings.inp"], 8, "    0      1.0E999"); },
                 2, unreadable});
    r.push_back({"iweight_2", [](Files& f) { f["settings.inp"] = with_line(f["settings.inp"], 1, "    2"); },
                 1, "Error: The Weight Revision Option must equal 0 or 1."});
    // Times that no model run can reach.
    r.push_back({"observation_at_never",
                 [](Files& f) {
                     const std::size_t n1 = std::stoul(lines_of(f["data.inp"])[0]);
                     f["data.inp"] = with_line(f["data.inp"], 1 + n1, obs(9.99e101, "1.0"));
                 },
                 1, "Error: A time must lie closer to zero than 9.99E+101 hours,"});
    r.push_back({"observation_far_too_late",
                 [](Files& f) {
                     const std::size_t n1 = std::stoul(lines_of(f["data.inp"])[0]);
                     f["data.inp"] = with_line(f["data.inp"], 1 + n1, obs(1.0e7, "1.0"));
                 },
                 1, "Error: The model runs of a fit would take more time steps than the"});
    // Values the fit must survive: huge concentrations make residuals overflow.
    r.push_back({"concentration_1e300",
                 [](Files& f) { f["data.inp"] = with_line(f["data.inp"], 2, obs(0.02, "1.0E300")); }, 0,
                 ""});
    // Files that are not files.
    r.push_back({"data_is_a_directory", [](Files& f) { f["data.inp"] = "/"; }, 1,
                 "Error: Input File Not Found."});
    return r;
}

class FitHostile : public ::testing::TestWithParam<Row> {};

TEST_P(FitHostile, EndsWithItsMessageAndStatus) {
    const Row& row = GetParam();
    Files files = base();
    row.change(files);
    const fs::path work = support::make_temp_dir("tavofit-hostile-" + row.name);
    for (const auto& [name, text] : files) {
        if (text == "/") {
            fs::create_directory(work / name);
            continue;
        }
        support::write_file(work / name, text);
    }
    // The console of the messages is standard output; standard error holds
    // the warnings of a run (the warnings table tests them).
    const support::Outcome outcome = support::run_with(TAVOFIT_BIN, work, {});
    const support::RunResult run{outcome.status, outcome.out};
    EXPECT_EQ(row.status, run.status) << run.console;
    const std::string echo = support::read_file(work / "echo.out");
    support::expect_reported(run, echo, row.message);
    for (const auto& entry : fs::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file()) continue;
        const std::string text = support::read_file(entry.path());
        if (files.count(name)) {
            EXPECT_EQ(files.at(name), text) << name << " was changed";
            continue;
        }
        if (name == "conc.out" || name == "fitted.out") {
            for (const char* bad : {"nan", "NaN", "inf", "Inf", "*****"})
                EXPECT_EQ(std::string::npos, text.find(bad)) << name << " holds " << bad;
        }
    }
    fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FitHostile, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
