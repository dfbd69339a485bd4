// tavofit: estimates the transport parameters of a stream, reach by reach,
// from observed concentrations, then simulates the stream with the estimates.
// Works in the current directory: reads control.inp, writes echo.out, the
// parameter estimates and engine report files and the output files named in
// control.inp.
#include <iostream>
#include <memory>
#include <string>

#include "driver.hpp"
#include "fortio/read.hpp"
#include "input/errors.hpp"
#include "input/runfiles.hpp"
#include "reachest.hpp"

namespace {
// A stop that is neither a normal end nor a fatal input report.
int abnormal_end(RunState& rs, const std::string& report) {
    std::cout << report << std::flush;
    if (rs.units.echo.is_open()) rs.units.echo << report << std::flush;
    return 2;
}

// The options of a run; false (after a one-line message) for anything else.
bool options(int argc, char** argv, FitState& fs) {
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--summary" && k + 1 < argc) {
            fs.summary_name = argv[++k];
        } else if (a == "--warn") {
            fs.console_warnings = true;
        } else {
            std::cerr << "tavofit: unknown argument '" << a
                      << "' (usage: tavofit [--summary FILE.csv] [--warn])\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    auto rs = std::make_unique<RunState>(TAVOFIT_LIMITS);
    auto fs = std::make_unique<FitState>(TAVOFIT_LIMITS);
    if (!options(argc, argv, *fs)) return 2;
    try {
        maininit(*rs, *fs);
        reachest(*rs, *fs);
        mainrun(*rs);
        closef(*rs);
    } catch (const FatalInputStop&) {
        return 1;  // a rejected input is not a normal end: scripts must be able to tell
    } catch (const fortio::ReadError& e) {
        return abnormal_end(*rs, e.report());
    } catch (const RunError& e) {
        return abnormal_end(*rs, e.what());
    }
    return 0;
}
