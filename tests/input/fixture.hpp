// Small input files in a temporary directory and a run state whose console
// and echo file write into strings, for in-process tests of the readers.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "reports.hpp"
#include "input/flow.hpp"
#include "input/input.hpp"
#include "input/runfiles.hpp"
#include "runstate.hpp"
#include "support/files.hpp"

namespace input_test {

namespace fs = std::filesystem;

using support::InDirectory;
using support::read_file;
using support::write_file;

// Expected text committed beside the tests.
inline std::string data_file(const std::string& name) {
    return read_file(fs::path(TEST_DATA_DIR) / name);
}

struct Files {
    // `echo` and `console` are declared before the run state so that they outlive it.
    std::ostringstream echo, console;
    std::unique_ptr<RunState> rs;
    fs::path dir;

    explicit Files(const ModelLimits& limits = TAVO_LIMITS)
        : rs(std::make_unique<RunState>(limits)) {
        dir = support::make_temp_dir("tavo-input");
        rs->console = &console;
        rs->units.echo.std::ostream::rdbuf(echo.rdbuf());
    }
    ~Files() {
        rs->units.echo.std::ostream::rdbuf(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    RunState& operator*() { return *rs; }
    RunState* operator->() { return rs.get(); }

    fs::path path(const std::string& name) const { return dir / name; }

    // Writes `text` to `name` and opens it as `file`.
    void open(InputFile& file, const std::string& name, const std::string& text) {
        write_file(path(name), text);
        openin(*rs, file, path(name).string());
    }
    void param(const std::string& text) { open(rs->units.param, "param.inp", text); }
    void flow(const std::string& text) { open(rs->units.flow, "flow.inp", text); }
};

// A valid parameter file of two reaches (4 segments of 10, 2 of 15 from
// XSTART 0: centres 5, 15, 25, 35, 47.5, 62.5), one solute, three print
// locations and two boundary conditions; each block can be replaced.
struct ParamFile {
    std::string title = "Test stream";
    std::string prtopt = "    1";
    std::string pstep = "1.0";
    std::string tstep = "0.5";
    std::string tstart = "0.0";
    std::string tfinal = "4.0";
    std::string xstart = "0.0";
    std::string dsbound = "0.0";
    std::string reaches =
        "    2\n"
        "    4       40.0          1.0          2.0       1.0E-4\n"
        "    2       30.0          0.5          1.5       2.0E-4\n";
    std::string solutes = "    1    0    0\n";
    std::string decay = "";
    std::string sorption = "";
    std::string prints = "    3    1\n5.0\n22.0\n60.0\n";
    std::string bounds = "    2    1\n0.0          1.0\n5.0          0.0\n";

    std::string text() const {
        return title + "\n" + prtopt + "\n" + pstep + "\n" + tstep + "\n" + tstart + "\n" +
               tfinal + "\n" + xstart + "\n" + dsbound + "\n" + reaches + solutes + decay +
               sorption + prints + bounds;
    }
};

// Steady flow for the two reaches of ParamFile.
inline const std::string STEADY_FLOW =
    "0.0\n"
    "1.0\n"
    "0.01         0.0          3.0          0.0\n"
    "0.0          0.005        2.5          1.0\n";

// Unsteady flow at 0, 40 and 70 for the two reaches of ParamFile, one solute.
inline const std::string UNSTEADY_FLOW =
    "1.0\n"
    "    3\n"
    "0.0\n"
    "40.0\n"
    "70.0\n"
    "0.0          0.01         0.0\n"
    "1.0          1.4          1.3\n"
    "3.0          3.0          2.5\n"
    "0.0          0.0          1.0\n";

}  // namespace input_test
