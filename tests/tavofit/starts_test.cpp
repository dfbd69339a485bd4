// tavofit --starts K fits its starts side by side on the threads it has:
// every file, the console and the exit status are the same, byte for byte,
// for any number of threads, also when a start's model runs stop the fit.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run.hpp"
#include "study.hpp"

namespace fs = std::filesystem;

namespace {

// What a run leaves: its files (echo.out without its date line), the
// console, standard error and the exit status.
std::map<std::string, std::string> outcome(const fs::path& dir, const support::Outcome& run) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        files[name] = support::read_file(entry.path());
        if (name == "echo.out") files[name] = support::without_date_line(files[name]);
    }
    files["(console)"] = run.out;
    files["(stderr)"] = run.err;
    files["(status)"] = std::to_string(run.status);
    return files;
}

// tavofit with `args` and --threads 1, 2 and 8, each in a fresh copy of
// the study made by `make`: the outcome of --threads 1, after checking that
// the others are the same.
std::map<std::string, std::string> same_for_any_threads(
    const std::string& name, const std::function<void(const fs::path&)>& make,
    const std::vector<std::string>& args) {
    const fs::path tavofit = fs::path(TAVO_BIN).parent_path() / "tavofit";
    std::map<std::string, std::string> first;
    for (int threads : {1, 2, 8}) {
        const fs::path dir = support::make_temp_dir("tavofit-starts-" + name);
        make(dir);
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--threads", std::to_string(threads)});
        const auto got = outcome(dir, support::run_with(tavofit, dir, a));
        fs::remove_all(dir);
        if (threads == 1) {
            first = got;
            continue;
        }
        EXPECT_EQ(first.size(), got.size()) << name << ", " << threads << " threads";
        for (const auto& [file, text] : first) {
            const auto other = got.find(file);
            if (other == got.end()) {
                ADD_FAILURE() << name << ", " << threads << " threads: no " << file;
                continue;
            }
            EXPECT_EQ(text, other->second) << name << ", " << threads << " threads, " << file;
        }
    }
    return first;
}

// A case of tests/cases copied without its expected files.
std::function<void(const fs::path&)> a_case(const std::string& name) {
    return [name](const fs::path& dir) {
        for (const auto& entry : fs::directory_iterator(fs::path(TEST_CASES_DIR) / name)) {
            const std::string file = entry.path().filename().string();
            if (file == "expected" || file == "truth" || file == "program" || file == "README" ||
                file == "tolerant")
                continue;
            fs::copy(entry.path(), dir / file, fs::copy_options::recursive);
        }
    };
}

TEST(StartsSideBySide, EveryFileTheSameForAnyNumberOfThreads) {
    // two reaches of a dynamic fit; a steady-state fit whose weights are revised (IWEIGHT 1)
    for (const std::string name : {"fit-dynamic-two-reaches", "fit-weight-revision"}) {
        const auto got = same_for_any_threads(name, a_case(name),
                                              {"--starts", "4", "--summary", "s.csv", "--warn"});
        EXPECT_EQ("0", got.at("(status)")) << got.at("(console)") << got.at("(stderr)");
        EXPECT_NE(got.at("(console)").find(" of 4 starts reached the least residual sum of squares"),
                  std::string::npos)
            << got.at("(console)");
        EXPECT_EQ(got.count("s.starts.csv"), 1u);
    }
}

// The flow file ends before the time of the model runs: every start's first
// model run meets the read error, and the first start's stops the fit, with
// the files of the reaches above kept and the error reported as a single
// fit reports it.
TEST(StartsSideBySide, AStopInAStartEndsTheFitAsStartAfterStartWould) {
    study::Study s;
    s.reaches = {{40, 200.0, 0.5, 0.3, 1e-4}, {30, 150.0, 1.0, 0.5, 3e-4}};
    s.prtloc = {190.0, 340.0};
    s.unsteady = true;
    const fs::path made = support::make_temp_dir("tavofit-starts-unsteady");
    const auto records = study::simulate(made, s);
    study::write_data(made, s, records, {1, 2}, 0.01, 3);
    study::write_settings(made, 0, {1, 3, 4});
    study::write_fit_control(made, "truth.inp");
    // The header and the first set, and one line of the second (at 1 hour).
    std::istringstream flow(support::read_file(made / "flow.inp"));
    std::string cut;
    std::string line;
    for (int k = 0; k < 9 && std::getline(flow, line); ++k) cut += line + "\n";
    support::write_file(made / "flow.inp", cut);
    const auto make = [&](const fs::path& dir) {
        for (const auto& entry : fs::directory_iterator(made))
            fs::copy(entry.path(), dir / entry.path().filename());
    };
    const auto single = same_for_any_threads("unsteady-single", make, {});
    const auto got = same_for_any_threads("unsteady", make, {"--starts", "4"});
    fs::remove_all(made);
    EXPECT_EQ("2", got.at("(status)"));
    EXPECT_NE(got.at("estimates.out").find("Parameter Estimation, Reach #  1"), std::string::npos);
    // What the fit writes before its first model call ends it is the same
    // as a single fit's: the starts after the first are not seen.
    for (const std::string file : {"estimates.out", "report.out", "echo.out", "(status)"})
        EXPECT_EQ(single.at(file), got.at(file)) << file;
}

}  // namespace
