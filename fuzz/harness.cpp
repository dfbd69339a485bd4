/*
 * Sets up the surroundings of a fuzz run: a scratch directory, the files in it, a run state with
 * silenced output and a wrapper that absorbs the expected stops. File names are relative, so a
 * target calls enter_workdir before write_file. It then builds a state and opens and reads its
 * files inside run_guarded.
 */
#include "harness.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "fortio/read.hpp"
#include "reports.hpp"
#include "input/runfiles.hpp"

namespace fuzz {

namespace {

// An ostream that drops everything written to it.
class NullBuf : public std::streambuf {
protected:
    // Returning the character, and the full count below, reports success; EOF or a short count
    // would set the stream's badbit.
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::ostream& null_stream() {
    static NullBuf buf;
    // Declared after buf, so it is destroyed before the buffer it points to.
    static std::ostream os(&buf);
    return os;
}

}  // namespace

void enter_workdir() {
    static bool done = false;
    if (done) return;
    std::string dir = (std::filesystem::temp_directory_path() / "tavo-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) {
        perror("fuzz: cannot make a working directory");
        std::abort();
    }
    done = true;
}

void write_file(const std::string& name, std::string_view text) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::unique_ptr<RunState> make_state(const ModelLimits& limits) {
    auto rs = std::make_unique<RunState>(limits);
    rs->console = &null_stream();
    ldainit(*rs);
    // echo.out is written but never read: keep it on /dev/null.
    rs->units.echo.open("/dev/null");
    return rs;
}

void open_input(RunState& rs, InputFile& file, const std::string& name) { openin(rs, file, name); }

void run_guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const FatalInputStop&) {
    } catch (const fortio::ReadError&) {
    } catch (const RunError&) {
    }
}

std::string steady_flow_file(int nreach) {
    std::string text = "0.0\n1.0\n";
    // Each number is right-aligned in 13 columns.
    for (int j = 0; j < nreach; ++j) text += "         0.01          0.0          1.0          1.0\n";
    return text;
}

}  // namespace fuzz
