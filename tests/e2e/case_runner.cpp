/*
 * Runs a program in a given directory and returns its exit status and console text, with helpers
 * for temporary directories and files. Both output streams go to one file, .console, which the
 * parent reads after the child has ended and then removes.
 */
#include "case_runner.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace e2e {

RunResult run_in(const fs::path& binary, const fs::path& dir) {
    const fs::path out = dir / ".console";
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        // Opened after chdir, so `dir` has to be an absolute path.
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    RunResult r;
    // A program killed by a signal gets 128 plus its number, as in a shell: signal 9 gives 137.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.console = read_file(out);
    fs::remove(out);
    return r;
}

fs::path make_temp_dir(const std::string& stem) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / (stem + "-" + std::to_string(rd()));
        // False means the name is taken, and another number is tried.
        if (fs::create_directory(p)) return p;
    }
    throw std::runtime_error("cannot create a temporary directory");
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A missing file yields a text, so a comparison shows its name.
    if (!in) return "<missing file " + p.filename().string() + ">";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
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

}  // namespace e2e
