#include "stop.hpp"

#include <csignal>

namespace {

std::atomic<int> flag{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag must be safe in a signal handler");

extern "C" void on_stop_signal(int sig) { flag.store(sig, std::memory_order_relaxed); }

}  // namespace

std::atomic<int>& stop_requested() { return flag; }

void install_stop_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    // Interrupted reads and writes go on; the handler only leaves the mark.
    // The handler is reset at delivery, so a second signal ends the process.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string signal_name(int sig) {
    if (sig == SIGINT) return "SIGINT";
    if (sig == SIGTERM) return "SIGTERM";
    return "signal " + std::to_string(sig);
}
