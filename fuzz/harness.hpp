#pragma once
// What every fuzz target of the input readers shares: a private working
// directory, the fuzzed bytes written as one of the run's files, a run state
// of small limits (so that a count past its limit is a few bytes away and a
// run state costs little to build), and the three stops a reader may end
// with. Any other exception, a crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runstate.hpp"

namespace fuzz {

// Limits of the fuzzed runs: the checks are the same, only the numbers are smaller.
inline constexpr ModelLimits FUZZ_LIMITS{400, 20, 3, 40, 60, 40, 200};

// Makes (once) a fresh temporary directory the working directory of the process.
void enter_workdir();

// Writes `text` as the file `name` in the working directory.
void write_file(const std::string& name, std::string_view text);
inline void write_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
    write_file(name, std::string_view(reinterpret_cast<const char*>(data), size));
}

// A run state whose console and echo go to sinks that keep nothing, with the
// unit table of tavo.
std::unique_ptr<RunState> make_state(const ModelLimits& limits = FUZZ_LIMITS);

// Opens `name` (already written) on `file` as openin would.
void open_input(RunState& rs, InputFile& file, const std::string& name);

// Runs `body`; a fatal input report, a read error or a run error ends it as
// the programs end such a run. Anything else escapes to the fuzzer.
void run_guarded(const std::function<void()>& body);

// A steady flow file of one line per reach for `nreach` reaches, each with
// lateral inflow, outflow and area 1 and concentrations 0.
std::string steady_flow_file(int nreach);

}  // namespace fuzz
