// tavofit: estimates the transport parameters of a stream, reach by reach,
// from observed concentrations, then simulates the stream with the estimates.
// Works in the current directory: reads control.inp, writes echo.out, the
// parameter estimates and engine report files and the output files named in
// control.inp.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "check.hpp"
#include "cli.hpp"
#include "driver.hpp"
#include "fortio/read.hpp"
#include "reports.hpp"
#include "input/runfiles.hpp"
#include "stop.hpp"
#include "reachest.hpp"
#include "settings.hpp"
#include "timeloop.hpp"

namespace {

// The number of --threads: a whole number from 1 up, or a line on the
// console that says what is wrong.
bool thread_count(const char* text, int& threads) {
    char* end = nullptr;
    const long n = text != nullptr ? std::strtol(text, &end, 10) : 0;
    if (text == nullptr || *text == '\0' || *end != '\0' || n < 1 || n > 4096) {
        std::cerr << "tavofit: --threads needs a whole number from 1 to 4096, not \""
                  << (text != nullptr ? text : "") << "\" (tavofit --help lists the options)\n";
        return false;
    }
    threads = static_cast<int>(n);
    return true;
}

// Takes tavofit's own options (--summary FILE, --warn, --starts K, --threads
// N) out of the command line into `fs`; the rest is left for the options
// both programs share. False when --summary lacks its file name or --starts
// or --threads its number.
bool fit_options(int argc, char** argv, FitState& fs, std::vector<const char*>& rest) {
    rest.push_back(argv[0]);
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--summary") {
            if (k + 1 >= argc) {
                std::cerr << "tavofit: --summary needs a file name (tavofit --help lists the "
                             "options)\n";
                return false;
            }
            fs.summary_name = argv[++k];
        } else if (a == "--warn") {
            fs.console_warnings = true;
        } else if (a == "--starts") {
            const char* k_text = k + 1 < argc ? argv[k + 1] : "";
            char* end = nullptr;
            const long K = std::strtol(k_text, &end, 10);
            if (*k_text == '\0' || *end != '\0' || K < 1 || K > 1000) {
                std::cerr << "tavofit: --starts needs a number of starts from 1 to 1000, not '"
                          << k_text << "' (tavofit --help lists the options)\n";
                return false;
            }
            fs.starts = static_cast<int>(K);
            ++k;
        } else if (a == "--threads") {
            if (!thread_count(k + 1 < argc ? argv[++k] : nullptr, fs.threads)) return false;
        } else {
            rest.push_back(argv[k]);
        }
    }
    return true;
}

// --check: the inputs as a run reads them, the observed data file included,
// with the estimation settings, so that the Damkohler warning is given when
// storage parameters are fitted.
void check_inputs(RunState& rs, check::Findings& found) {
    ldainit(rs, true);
    tavofit::openinputs(rs);
    modelsetup(rs);
    auto fs = std::make_unique<FitState>(rs.lim);
    starinit(rs, fs->set, NPARMAX);
    found.damkohler = fs->set.estimated(3) || fs->set.estimated(4);
    observations_of_the_fits(rs, *fs);
    found.span = fs->span;
}

// The lines of `path` that hold one of `marks`, and the text after `named`
// on the first line that holds it (trimmed), when `named` is given.
long count_lines(const std::string& path, std::initializer_list<const char*> marks,
                 const char* named = nullptr, std::string* name = nullptr) {
    std::ifstream in(path);
    long n = 0;
    for (std::string line; std::getline(in, line);) {
        for (const char* m : marks)
            if (line.find(m) != std::string::npos) {
                ++n;
                break;
            }
        const std::size_t at = named ? line.find(named) : std::string::npos;
        if (at != std::string::npos && name->empty()) {
            *name = line.substr(at + std::string(named).size());
            name->erase(name->find_last_not_of(' ') + 1);
        }
    }
    return n;
}

// On a terminal, the end of a fit in one line: how many reaches were fitted,
// where the estimates are, and how many warnings echo.out and the engine
// report hold. Scripts (no terminal) get nothing.
void closing_line(const FitState& fs) {
    if (!cli::stderr_is_terminal()) return;
    std::string estimates, report;
    long warnings = count_lines("echo.out", {"WARNING"}, "PARAMETER ESTIMATES: ", &estimates);
    count_lines("echo.out", {}, "STARPAC OUTPUT FILE: ", &report);
    if (!report.empty())
        warnings += count_lines(report, {"**  ERROR SUMMARY  **", "* ERROR MESSAGES *"});
    std::fprintf(stderr, "tavofit: %d %s fitted, estimates in %s; %ld %s in echo.out and %s\n",
                 fs.nfit, fs.nfit == 1 ? "reach" : "reaches", estimates.c_str(), warnings,
                 warnings == 1 ? "warning" : "warnings", report.c_str());
}

const check::Options CHECK_OPTIONS{false, runend};

}  // namespace

int main(int argc, char** argv) {
    auto fs = std::make_unique<FitState>(TAVOFIT_LIMITS);
    std::vector<const char*> rest;
    if (!fit_options(argc, argv, *fs, rest)) return 2;
    const cli::Choice choice = cli::parse(static_cast<int>(rest.size()), rest.data(),
                                          cli::TAVOFIT, std::cout, std::cerr);
    if (choice.mode == cli::Mode::done) return choice.status;
    if (!cli::enter(choice, cli::TAVOFIT, std::cerr)) return 2;
    auto rs = std::make_unique<RunState>(TAVOFIT_LIMITS);
    if (choice.mode == cli::Mode::check) {
        const int status = check::run(*rs, check_inputs, CHECK_OPTIONS, std::cout);
        if (status == 1) cli::hint_control(cli::TAVOFIT, std::cerr);
        return status;
    }
    install_stop_handlers();
    const int status =
        run_to_end(*rs, "tavofit", {&fs->summary, &fs->residuals, &fs->starts_csv, &fs->joint}, [&] {
            maininit(*rs, *fs);
            check::resolution_warning(*rs, CHECK_OPTIONS, "tavofit");
            check::tell(std::cerr, "tavofit", rs->warnings, fs->told);
            reachest(*rs, *fs);
            mainrun(*rs);
            closef(*rs);
            closing_line(*fs);
        });
    check::tell(std::cerr, "tavofit", rs->warnings, fs->told);
    if (status == 1) cli::hint_control(cli::TAVOFIT, std::cerr);
    return status;
}
