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

namespace {
// A stop that is neither a normal end nor a fatal input report: a read
// error, an early end of file or a run error.
int abnormal_end(RunState& rs, const std::string& report) {
    std::cout << report << std::flush;
    if (rs.units.echo.is_open()) rs.units.echo << report << std::flush;
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    const cli::Choice choice = cli::parse(argc, argv, cli::TAVO, std::cout, std::cerr);
    if (choice.mode == cli::Mode::done) return choice.status;
    auto rs = std::make_unique<RunState>(TAVO_LIMITS);
    if (choice.mode == cli::Mode::check) return check::run(*rs, readinputs, {false, runend}, std::cout);
    try {
        maininit(*rs);
        mainrun(*rs);
        closef(*rs);
    } catch (const FatalInputStop&) {
        // The report is already on the console and in echo.out; a non-zero
        // status lets scripts tell a rejected input from a good run.
        return 1;
    } catch (const fortio::ReadError& e) {
        return abnormal_end(*rs, e.report());
    } catch (const RunError& e) {
        return abnormal_end(*rs, e.what());
    }
    return 0;
}
