// Runs the programs as a user does: a child process in a working directory,
// its output collected from files.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace support {

struct RunResult {
    int status = -1;       // exit status of the program (128 + signal when killed)
    std::string console;   // everything it wrote to stdout and stderr
    long peak_kb = 0;      // its peak resident memory [KiB]
};

// Runs the program at `binary` with `args` (none by default) with `dir` as
// its working directory.
RunResult run_in(const std::filesystem::path& binary, const std::filesystem::path& dir,
                 std::vector<std::string> args = {});

struct Outcome {
    int status = -1;
    std::string out, err;  // standard output and standard error, apart
};

// Runs `binary` with `args` in `dir`, standard output and standard error apart.
Outcome run_with(const std::filesystem::path& binary, const std::filesystem::path& dir,
                 std::vector<std::string> args);

// echo.out with its "Date and Time" line blanked, so runs compare equal.
std::string without_date_line(const std::string& echo);

}  // namespace support
