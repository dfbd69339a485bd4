// Runs per second of the ensemble on the tracer example against the number
// of threads: 48 sets of the exchange rates of the three reaches.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "driver.hpp"
#include "ensemble.hpp"
#include "input/runfiles.hpp"
#include "limits.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int SETS = 48;

struct Tracer {
    std::unique_ptr<RunState> rs = std::make_unique<RunState>(TAVO_LIMITS);
    fs::path dir = fs::path(__FILE__).parent_path().parent_path() / "examples" / "tracer";
    Tracer() {
        const fs::path home = fs::current_path();
        fs::current_path(dir);
        ldainit(*rs);
        tavo::readinputs(*rs);
        fs::current_path(home);
    }
};

void BM_EnsembleTracer(benchmark::State& state) {
    static Tracer tracer;
    const std::vector<ensemble::Column> columns{{1, 4, 1}, {2, 4, 1}, {3, 4, 1}};
    std::vector<double> values;
    for (int s = 0; s < SETS; ++s)
        for (double a : {1e-4, 5e-5, 2e-4}) values.push_back(a * (0.5 + s / double(SETS)));
    ensemble::Options options;
    options.threads = static_cast<int>(state.range(0));
    options.threshold = 1.0;
    for (auto _ : state) benchmark::DoNotOptimize(ensemble::run(*tracer.rs, tracer.dir, columns, values, options));
    state.counters["runs_per_s"] = benchmark::Counter(SETS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EnsembleTracer)->Arg(1)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
