#include "support/run.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sstream>
#include <stdexcept>

#include "support/files.hpp"

namespace fs = std::filesystem;

namespace support {

namespace {

// Runs `binary` with `args` in `dir`, standard output into `outfile` and
// standard error into `errfile` (the same file when they are equal); returns
// the exit status, and the child's peak resident memory in `peak_kb` when given.
// With `peak_kb` the run goes through peak_rss, which reports the program's
// own peak (not counting this process's memory) and its status.
int run_to(const fs::path& binary, const fs::path& dir, std::vector<std::string>& args,
           const fs::path& outfile, const fs::path& errfile, long* peak_kb = nullptr) {
    const fs::path report = fs::path(outfile).concat(".peak");
    std::string launcher = PEAK_RSS_BIN, report_name = report.string();
    std::vector<char*> argv;
    if (peak_kb != nullptr) argv = {launcher.data(), report_name.data()};
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int o = open(outfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e =
            errfile == outfile ? o : open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        if (e != o) close(e);
        close(o);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (peak_kb == nullptr) return status;
    std::istringstream said(read_file(report));
    int run_status = -1;
    if (status != 0 || !(said >> run_status >> *peak_kb))
        throw std::runtime_error("peak_rss failed on " + binary.string());
    fs::remove(report);
    return run_status;
}

}  // namespace

RunResult run_in(const fs::path& binary, const fs::path& dir, std::vector<std::string> args) {
    const fs::path out = dir / ".console";
    RunResult r;
    r.status = run_to(binary, dir, args, out, out, &r.peak_kb);
    r.console = read_file(out);
    fs::remove(out);
    return r;
}

Outcome run_with(const fs::path& binary, const fs::path& dir, std::vector<std::string> args) {
    const fs::path outfile = fs::temp_directory_path() / ("tavo-cli-out-" + std::to_string(getpid()));
    const fs::path errfile = fs::temp_directory_path() / ("tavo-cli-err-" + std::to_string(getpid()));
    Outcome r;
    r.status = run_to(binary, dir, args, outfile, errfile);
    r.out = read_file(outfile);
    r.err = read_file(errfile);
    fs::remove(outfile);
    fs::remove(errfile);
    return r;
}

std::string without_date_line(const std::string& echo) {
    std::istringstream in(echo);
    std::string line, result;
    const std::string date = "          Date and Time :  ";
    while (std::getline(in, line)) {
        if (line.rfind(date, 0) == 0) line = date + "<date>";
        result += line + '\n';
    }
    return result;
}

}  // namespace support
