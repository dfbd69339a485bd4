#pragma once
// Stopping a run from outside: SIGINT and SIGTERM set a flag that the runs
// look at between print intervals of the time loop and between model calls
// of a fit, where every file can be closed whole; the run then ends with
// RunStopped, its files flushed and marked as stopped.
#include <atomic>
#include <string>

#include "reports.hpp"
#include "runstate.hpp"

// The signal number that asks the runs to stop, 0 while none has. It is the
// one piece of process-wide state: a signal is delivered to the process, not
// to a run, so its handler can only leave a mark that every run of the
// process can see. A run reads it through RunState::stop, which a caller of
// several runs in one process may point at a flag of each run's own. It is a
// lock-free atomic, which a signal handler may store into and threads may read.
std::atomic<int>& stop_requested();

// Installs the handlers of SIGINT and SIGTERM that set stop_requested(); a
// second signal ends the process at once, as without the handler. SIGXFSZ
// is ignored, so that a write beyond a file-size limit fails with EFBIG and
// is reported instead of killing the run.
void install_stop_handlers();

// Throws RunStopped when a stop has been asked for; `where()` gives the
// place of the run for the message ("at simulated time 2.5 of 8 hours") and
// is called only then, so that a poll costs one load.
template <class Where>
inline void poll_stop(const RunState& rs, Where&& where) {
    if (rs.stop == nullptr) return;
    if (const int sig = rs.stop->load(std::memory_order_relaxed); sig != 0) throw RunStopped{sig, where()};
}

// The name of a signal for messages: "SIGINT", "SIGTERM", else "signal N".
std::string signal_name(int sig);
