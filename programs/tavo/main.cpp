// tavo: solute transport in a stream with transient storage.
// Works in the current directory (or the one named): reads control.inp,
// writes echo.out and the output files named in control.inp; its warnings go
// to standard error.
#include <iostream>
#include <memory>

#include "check.hpp"
#include "cli.hpp"
#include "driver.hpp"
#include "fortio/read.hpp"
#include "reports.hpp"
#include "input/runfiles.hpp"
#include "stop.hpp"

namespace {

// The inputs as a run reads them, for --check.
void check_inputs(RunState& rs, check::Findings&) { tavo::readinputs(rs); }

const check::Options CHECK_OPTIONS{false, runend};

}  // namespace

int main(int argc, char** argv) {
    const cli::Choice choice = cli::parse(argc, argv, cli::TAVO, std::cout, std::cerr);
    if (choice.mode == cli::Mode::done) return choice.status;
    if (!cli::enter(choice, cli::TAVO, std::cerr)) return 2;
    auto rs = std::make_unique<RunState>(TAVO_LIMITS);
    if (choice.mode == cli::Mode::check) {
        const int status = check::run(*rs, check_inputs, CHECK_OPTIONS, std::cout);
        if (status == 1) cli::hint_control(cli::TAVO, std::cerr);
        return status;
    }
    install_stop_handlers();
    // The warnings on standard error as they are known: those of the set-up
    // before the time loop, those of the flow sets read in the loop after it.
    std::size_t told = 0;
    // A rejected input ends with 1, a read or run error with 2, a stop with
    // 128 + the signal, so that scripts can tell them from a good run.
    const int status = run_to_end(*rs, "tavo", {}, [&] {
        tavo::maininit(*rs);
        check::resolution_warning(*rs, CHECK_OPTIONS, "tavo");
        check::tell(std::cerr, "tavo", rs->warnings, told);
        tavo::mainrun(*rs);
        closef(*rs);
    });
    check::tell(std::cerr, "tavo", rs->warnings, told);
    if (status == 1) cli::hint_control(cli::TAVO, std::cerr);
    return status;
}
