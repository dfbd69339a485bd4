#pragma once
#include <filesystem>
#include <string>

namespace e2e {

struct RunResult {
    int status = -1;       // exit status of the program
    std::string console;   // everything it wrote to stdout and stderr
};

// Runs the program at `binary` with `dir` as its working directory.
RunResult run_in(const std::filesystem::path& binary, const std::filesystem::path& dir);

// A fresh empty directory under the system's temporary directory.
std::filesystem::path make_temp_dir(const std::string& stem);

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& text);

// echo.out with its "Date and Time" line blanked, so runs compare equal.
std::string without_date_line(const std::string& echo);

}  // namespace e2e
