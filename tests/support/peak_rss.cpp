// peak_rss REPORT PROGRAM [ARG...]: runs PROGRAM with its arguments, in this
// directory and with this process's standard streams, and writes into the
// file REPORT its exit status and its peak resident size in KiB
// ("STATUS PEAK_KB"). A child's peak counts the memory of the process that
// forked it, so the tests measure a program through this small one rather
// than from their own, larger, process. Uses no C++ runtime, so that it
// stays small itself.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const pid_t pid = fork();
    if (pid < 0) return 3;
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int wstatus = 0;
    struct rusage usage {};
    if (wait4(pid, &wstatus, 0, &usage) != pid) return 3;
    const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr) return 3;
    std::fprintf(report, "%d %ld\n", status, usage.ru_maxrss);
    return std::fclose(report) == 0 ? 0 : 3;
}
