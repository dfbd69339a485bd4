// What the progress line adds to the time loop: one step of a small stream
// (the cheapest step, where any overhead shows most) without it, with it as
// a run on a terminal has it (the clock looked at every 256 steps, a redraw
// at most every 0.25 s), and with a redraw at every look at the clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>
#include <chrono>
#include <cstdio>
#include <memory>

#include "cli.hpp"
#include "runstate.hpp"
#include "solver/setup.hpp"
#include "solver/steady.hpp"
#include "solver/timestep.hpp"

namespace {

std::unique_ptr<RunState> make_stream(int nseg) {
    auto rs = std::make_unique<RunState>(TAVO_LIMITS, StudySize::at_limits(TAVO_LIMITS));
    rs->NSEG = nseg;
    rs->NSOLUTE = 1;
    for (int i = 1; i <= nseg; ++i) {
        rs->deltax(i) = 1.0;
        rs->disp(i) = 0.5;
        rs->area2(i) = 0.3;
        rs->alpha(i) = 1e-4;
        rs->q(i) = 0.2;
        rs->area(i) = 0.5;
    }
    rs->TSTEP = 0.001;
    rs->NSTEP = 1;
    rs->NBOUND = 1;
    rs->IBOUND = BoundaryOption::Concentration;
    rs->usconc(1, 1) = rs->uscurrent(1) = 1.0;
    rs->RUNTYPE = settype(0, 0, rs->TSTEP);
    preproc(*rs, rs->NSEG);
    saven(*rs, rs->NSEG);
    steady(*rs, rs->NSEG);
    for (int i = 1; i <= nseg; ++i) rs->conc(i, 1) = 0.5;
    return rs;
}

void step_loop(benchmark::State& state, bool enabled, std::chrono::nanoseconds interval) {
    auto rs = make_stream(static_cast<int>(state.range(0)));
    std::FILE* sink = std::fopen("/dev/null", "w");
    {
        cli::Progress progress(enabled, sink, 256, interval);
        for (auto _ : state) {
            dynamic(*rs, rs->NSEG);
            progress.tick(rs->NSTEP, [&](char* text, std::size_t size) {
                std::snprintf(text, size, "tavo: simulated time %.6g of %.6g hours", rs->TIME, 8.0);
            });
            benchmark::DoNotOptimize(rs->conc(1, 1));
        }
        state.counters["redraws"] = static_cast<double>(progress.redraws());
    }
    std::fclose(sink);
}

void BM_StepWithoutProgress(benchmark::State& state) { step_loop(state, false, {}); }
void BM_StepWithProgress(benchmark::State& state) {
    step_loop(state, true, std::chrono::milliseconds(250));
}
void BM_StepRedrawingEveryCheck(benchmark::State& state) {
    step_loop(state, true, std::chrono::nanoseconds(0));
}
// The machines are shared and noisy: compare the minimum of the repetitions.
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(BM_StepWithoutProgress)->Arg(20)->Arg(1000)->Repetitions(10)->ComputeStatistics("min", minimum);
BENCHMARK(BM_StepWithProgress)->Arg(20)->Arg(1000)->Repetitions(10)->ComputeStatistics("min", minimum);
BENCHMARK(BM_StepRedrawingEveryCheck)->Arg(20)->Arg(1000)->Repetitions(10)->ComputeStatistics("min", minimum);

}  // namespace

BENCHMARK_MAIN();
