// Runs per second of the ensemble against the number of threads, for the
// tracer example (three reaches, 1,200 segments) and for one reach of 1,000
// segments: 10 sets per thread of the most threads in every round, the same
// sets for every count of threads. cpu_ms_per_set, the process's CPU time
// per set, shows what the sets cost apart from how many cores the machine
// lends (on a shared machine the rate of many threads falls short of the
// cores asked for, while the CPU time per set stays that of one thread).
//
// bench_ensemble --memory: the resident memory each thread adds to an
// ensemble, against the growth of one model state of the study copied from
// it, each count of threads measured in a process of its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "driver.hpp"
#include "ensemble.hpp"
#include "input/runfiles.hpp"
#include "limits.hpp"
#include "pool.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path TRACER = fs::path(__FILE__).parent_path().parent_path() / "examples" / "tracer";

std::string text_of(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("the tracer example changed: " + from);
    return text.replace(at, from.size(), to);
}

// A study read from its files' texts, as the Python package reads one.
struct Study {
    std::ostringstream console;
    std::unique_ptr<RunState> rs = std::make_unique<RunState>(TAVO_LIMITS);
    explicit Study(std::map<std::string, std::string> texts) {
        rs->console = &console;
        rs->progress = false;
        rs->units.in_memory = true;
        rs->units.memory_inputs = true;
        rs->units.texts = std::move(texts);
        ldainit(*rs);
        rs->units.echo.open_memory("echo.out");
        tavo::readinputs(*rs);
    }
};

std::map<std::string, std::string> tracer_texts() {
    std::map<std::string, std::string> t;
    for (const char* name : {"control.inp", "params.inp", "flow.inp"}) t[name] = text_of(TRACER / name);
    return t;
}

// The tracer example as one reach of 1,000 segments of 3 m.
std::map<std::string, std::string> long_reach_texts() {
    auto t = tracer_texts();
    t["params.inp"] = replaced(t["params.inp"],
                               "    3\n  400       1000.0          1.0          0.3       1.0E-4\n"
                               "  480       1200.0          1.5          0.4       5.0E-5\n"
                               "  320        800.0          1.2         0.25       2.0E-4\n",
                               "    1\n 1000       3000.0          1.2          0.3       1.0E-4\n");
    t["flow.inp"] = replaced(t["flow.inp"],
                             "1.0E-5       0.0          0.50         2.0\n"
                             "1.0E-5       0.0          0.55         2.0\n"
                             "2.0E-5       5.0E-6       0.45         2.0\n",
                             "1.0E-5       0.0          0.50         2.0\n");
    return t;
}

const Study& study(int which) {
    static const Study tracer(tracer_texts()), long_reach(long_reach_texts());
    return which == 0 ? tracer : long_reach;
}

// Sets of the exchange rate and the storage-zone area of reach 1.
std::vector<double> sets_of(int n) {
    std::vector<double> values;
    for (int s = 0; s < n; ++s) {
        const double f = 0.5 + s / double(n);
        values.push_back(1e-4 * f);
        values.push_back(0.3 * (1.5 - 0.5 * f));
    }
    return values;
}
const std::vector<ensemble::Column> COLUMNS{{1, 4, 1}, {1, 3, 1}};

double process_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

int sets_per_round() { return 10 * available_cores(); }

void BM_Ensemble(benchmark::State& state) {
    const Study& s = study(static_cast<int>(state.range(0)));
    const int n = sets_per_round();
    const std::vector<double> values = sets_of(n);
    ensemble::Options options;
    options.threads = static_cast<int>(state.range(1));
    options.threshold = 3.0;
    const double cpu0 = process_cpu_seconds();
    for (auto _ : state) benchmark::DoNotOptimize(ensemble::run(*s.rs, {}, COLUMNS, values, options));
    state.counters["runs_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cpu_ms_per_set"] = 1000.0 * (process_cpu_seconds() - cpu0) / (n * state.iterations());
    state.SetLabel(state.range(0) == 0 ? "tracer" : "1000 segments");
}

void thread_counts(benchmark::internal::Benchmark* b) {
    const int all = available_cores();
    for (int study : {0, 1})
        for (int threads : {1, 4, 8, all})
            if (threads <= all) b->Args({study, threads});
}
BENCHMARK(BM_Ensemble)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

// -- memory -------------------------------------------------------------------

long resident_kb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// In a process of its own: the resident memory added by an ensemble of
// `threads` threads, read once every member exists (at its last set), or
// with threads = 0 by one model state copied from the study.
long growth_kb(int which, int threads) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        const Study& s = study(which);
        const long before = resident_kb();
        long during = before;
        if (threads == 0) {
            const StudySize size{s.rs->NSEG, s.rs->NREACH, s.rs->NSOLUTE, s.rs->NPRINT, s.rs->NBOUND, s.rs->NFLOW};
            auto rs = std::make_unique<RunState>(s.rs->lim, size);
            copy_model(*rs, *s.rs);
            during = resident_kb();
        } else {
            ensemble::Options options;
            options.threads = threads;
            const std::vector<double> values = sets_of(2 * threads);
            options.progress_every = values.size() / 2;
            options.progress = [&](std::size_t) { during = std::max(during, resident_kb()); return true; };
            ensemble::run(*s.rs, {}, COLUMNS, values, options);
        }
        const long grown = during - before;
        if (write(out[1], &grown, sizeof grown) != sizeof grown) _exit(1);
        _exit(0);
    }
    close(out[1]);
    long grown = -1;
    if (read(out[0], &grown, sizeof grown) != sizeof grown) grown = -1;
    close(out[0]);
    waitpid(child, nullptr, 0);
    return grown;
}

void memory_table() {
    for (int which : {0, 1}) {
        const long state = growth_kb(which, 0);
        std::printf("%s: one model state %ld kB\n", which == 0 ? "tracer" : "1000 segments", state);
        std::printf("  threads  growth kB  per thread kB  per thread / state\n");
        const long one = growth_kb(which, 1);
        for (int threads : {1, 2, 4, 8, available_cores()}) {
            const long g = threads == 1 ? one : growth_kb(which, threads);
            const double per = threads == 1 ? double(g) : double(g - one) / (threads - 1);
            std::printf("  %7d  %9ld  %13.0f  %18.2f\n", threads, g, per, per / double(state));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--memory") == 0) {
        memory_table();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
