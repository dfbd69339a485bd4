// tavo: solute transport in a stream with transient storage.
// Works in the current directory: reads control.inp, writes echo.out and the
// output files named in control.inp.
#include <iostream>
#include <memory>

#include "check.hpp"
#include "cli.hpp"
#include "driver.hpp"
#include "fortio/read.hpp"
#include "reports.hpp"
#include "input/runfiles.hpp"
#include "stop.hpp"

int main(int argc, char** argv) {
    const cli::Choice choice = cli::parse(argc, argv, cli::TAVO, std::cout, std::cerr);
    if (choice.mode == cli::Mode::done) return choice.status;
    auto rs = std::make_unique<RunState>(TAVO_LIMITS);
    if (choice.mode == cli::Mode::check) return check::run(*rs, readinputs, {false, runend}, std::cout);
    install_stop_handlers();
    // A rejected input ends with 1, a read or run error with 2, a stop with
    // 128 + the signal, so that scripts can tell them from a good run.
    return run_to_end(*rs, "tavo", {}, [&] {
        maininit(*rs);
        mainrun(*rs);
        closef(*rs);
    });
}
