// Runs every working directory under tests/cases through the real program and
// compares what it writes with the files in the case's expected/ folder:
// expected/console (standard output), expected/status (exit status),
// expected/stderr when the case has one (standard error; the warnings of a
// run) and every other file by name. echo.out is compared without its date line.
//
// A case may name its program in a file `program` (default tavo), and list in
// a file `tolerant` the files whose numbers may differ in their last digits
// between machines (one per line: name, relative and absolute tolerance; see
// tolerant.hpp); those are compared number by number, the rest byte for byte.
// A folder `truth` holds the study that made a case's observations and is not
// copied.
// With TAVO_UPDATE_EXPECTED=1 the files in expected/ are rewritten from the
// run instead (for a new case, create expected/ with empty files of the names
// to compare); read every rewritten file before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "support/files.hpp"
#include "support/run.hpp"
#include "tolerant.hpp"

namespace fs = std::filesystem;

namespace {

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// A case, and for a case of tavofit the number of threads it runs on
// (0: no --threads, the cores available): every file the same for any number.
struct CaseRun {
    std::string name;
    int threads = 0;
};

std::vector<CaseRun> case_runs() {
    std::vector<CaseRun> runs;
    for (const auto& entry : fs::directory_iterator(TEST_CASES_DIR)) {
        if (!entry.is_directory() || !fs::exists(entry.path() / "expected")) continue;
        const std::string name = entry.path().filename().string();
        runs.push_back({name, 0});
        const fs::path program = entry.path() / "program";
        if (fs::exists(program) && trim(support::read_file(program)) == "tavofit")
            for (int threads : {1, 2, 8}) runs.push_back({name, threads});
    }
    std::sort(runs.begin(), runs.end(), [](const CaseRun& a, const CaseRun& b) {
        return a.name != b.name ? a.name < b.name : a.threads < b.threads;
    });
    return runs;
}

class Case : public ::testing::TestWithParam<CaseRun> {};

TEST_P(Case, MatchesExpectedFiles) {
    const std::string study = GetParam().name;
    const int threads = GetParam().threads;
    const fs::path src = fs::path(TEST_CASES_DIR) / study;
    const fs::path work = support::make_temp_dir("tavo-case-" + study);
    for (const auto& entry : fs::directory_iterator(src)) {
        const auto name = entry.path().filename();
        if (name == "expected" || name == "program" || name == "README" || name == "tolerant" ||
            name == "truth")
            continue;
        fs::copy(entry.path(), work / name, fs::copy_options::recursive);
    }
    std::string program = "tavo";
    if (fs::exists(src / "program")) program = trim(support::read_file(src / "program"));
    const fs::path binary = fs::path(TAVO_BIN).parent_path() / program;

    std::vector<std::string> args;
    if (threads > 0) args = {"--threads", std::to_string(threads)};
    const support::Outcome run = support::run_with(binary, work, args);
    const bool update = std::getenv("TAVO_UPDATE_EXPECTED") != nullptr && threads == 0;
    std::map<std::string, e2e::Tolerance> tolerant;
    if (fs::exists(src / "tolerant")) tolerant = e2e::read_tolerant(support::read_file(src / "tolerant"));

    for (const auto& entry : fs::directory_iterator(src / "expected")) {
        const std::string name = entry.path().filename().string();
        std::string actual;
        if (name == "console") actual = run.out;
        else if (name == "stderr") actual = run.err;
        else if (name == "status") actual = std::to_string(run.status) + "\n";
        else actual = support::read_file(work / name);
        if (name == "echo.out") actual = support::without_date_line(actual);
        if (update) {
            support::write_file(entry.path(), actual);
            continue;
        }
        std::string expected = support::read_file(entry.path());
        if (name == "echo.out") expected = support::without_date_line(expected);
        if (const auto tol = tolerant.find(name); tol != tolerant.end())
            EXPECT_EQ("", e2e::tolerant_diff(expected, actual, tol->second))
                << "case " << GetParam().name << " (" << threads << " threads), file " << name;
        else
            EXPECT_EQ(expected, actual)
                << "case " << GetParam().name << " (" << threads << " threads), file " << name;
    }
    fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Cases, Case, ::testing::ValuesIn(case_runs()),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             if (info.param.threads > 0)
                                 n += "_threads_" + std::to_string(info.param.threads);
                             return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Case);

}  // namespace
