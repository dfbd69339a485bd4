// The cost of a fit on a realistic study (bench/data/fit2reach: two reaches
// of 150 and 200 segments with transient storage, a model run of 2003 time
// steps on 165 segments for the first reach's fit and of 3003 steps on 350
// segments for the second, three parameters per reach estimated from
// starting values off by a factor of 2 to 3): one model evaluation of each
// reach's fit, and the whole fit with the number of model runs it needs, the
// time per run and the share of the engine's time spent outside the model.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <unistd.h>

#include "driver.hpp"
#include "fitparams.hpp"
#include "fitstate.hpp"
#include "lsq/nlswc.hpp"
#include "model.hpp"
#include "observations.hpp"
#include "reachest.hpp"
#include "runstate.hpp"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The machine is shared: times are quoted as the minimum of several rounds.
double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// A run of tavofit set up in the working directory (a copy of the study):
// the model as read, the steady state, the settings.
struct Run {
    std::unique_ptr<RunState> rs = std::make_unique<RunState>(TAVOFIT_LIMITS);
    std::unique_ptr<FitState> fit = std::make_unique<FitState>(TAVOFIT_LIMITS);
    Run() { maininit(*rs, *fit); }
};

// The fit state of reach r's fit as the reach loop sets it, the reaches above
// at their starting values: every reach of the study has observations.
void prepare_fit(RunState& rs, FitState& f, int r) {
    for (int k = 1; k <= r; ++k) readobs(rs, f.obs, k);
    f.ireach = r;
    f.nfit = r;
    f.segfirst = rs.endseg[r - 1] + 1;
    f.seglast = fitend(rs, r);
    f.tfit = f.obs.xm(f.obs.N) + 2.0 * rs.TSTEP;
    startpar(rs, f.segfirst, f.PAR.data());
    std::fill(f.obswt.begin(), f.obswt.begin() + f.obs.N, 1.0);
}

void BM_ModelEvaluation(benchmark::State& state) {
    const int r = static_cast<int>(state.range(0));
    Run run;
    RunState& rs = *run.rs;
    FitState& f = *run.fit;
    prepare_fit(rs, f, r);
    for (auto _ : state) {
        tavorun(rs, f, f.PAR.data(), f.NPAR, f.obs.xm.data(), f.obs.N, 1, rs.lim.MAXOBS,
                f.pv.data(), f.obswt.data());
        benchmark::DoNotOptimize(f.pv[f.obs.N - 1]);
    }
    state.counters["segments"] = f.seglast;
    state.counters["steps"] = static_cast<double>(
        static_cast<long long>((f.tfit - rs.TSTART) / rs.TSTEP) + 2);
}
BENCHMARK(BM_ModelEvaluation)->ArgName("reach")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Repetitions(5)->ComputeStatistics("min", least);

// The whole fit as the program runs it (observations read and echoed, the
// parameter estimates and engine report files written).
void BM_Fit(benchmark::State& state) {
    long calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Run run;
        state.ResumeTiming();
        reachest(*run.rs, *run.fit);
        calls = run.fit->runs;
    }
    state.counters["model_runs"] = static_cast<double>(calls);
}
BENCHMARK(BM_Fit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", least);

// The same fits with a clock around the model routine: the engine's time is
// split into the time inside the model and the time outside it (the engine's
// own work). The reach loop's binding of the model routine is internal to it,
// so its steps are repeated here without the file headings; the estimates
// must come out exactly as the program's own loop returns them.
struct Split {
    long calls = 0, runs = 0;      // calls of the model routine; those that ran the model
    double engine = 0, model = 0;  // seconds
    std::vector<long> fit_runs;    // model runs of each fit
    std::vector<long> fit_calls;   // calls of the model routine by each fit
    std::vector<std::array<double, NPARMAX>> estimates;
};

Split timed_fit(RunState& rs, FitState& f) {
    Split s;
    const lsq::ModelRoutine model = [&](const double* par, int npar, const double* xm, int n,
                                        int m, int ixm, double* pv, double* wt) {
        const auto t0 = Clock::now();
        tavorun(rs, f, par, npar, xm, n, m, ixm, pv, wt);
        s.model += seconds(Clock::now() - t0);
        ++s.calls;
    };
    for (int r = 1; r <= rs.NREACH; ++r) {
        f.ireach = r;
        readobs(rs, f.obs, r);
        if (++f.nsince == 1) f.segfirst = rs.endseg[r - 1] + 1;
        if (f.obs.N <= 0) continue;
        ++f.nfit;
        f.seglast = fitend(rs, r);
        f.tfit = f.obs.xm(f.obs.N) + 2.0 * rs.TSTEP;
        startpar(rs, f.segfirst, f.PAR.data());
        std::fill(f.obswt.begin(), f.obswt.begin() + f.obs.N, 1.0);
        const Settings& set = f.set;
        const auto t0 = Clock::now();
        lsq::nlswc(f.obs.y.data(), f.obswt.data(), f.obs.xm.data(), f.obs.N, 1, rs.lim.MAXOBS,
                   model, f.PAR.data(), f.NPAR, f.res.data(), LDSTAK, set.IFIXED.data(),
                   f.STP.data(), set.MIT, set.STOPSS, set.STOPP, set.SCALE.data(), set.DELTA,
                   set.IVAPRX, set.NPRT, rs.units.report);
        s.engine += seconds(Clock::now() - t0);
        s.fit_runs.push_back(f.runs - s.runs);
        s.fit_calls.push_back(s.calls - std::accumulate(s.fit_calls.begin(), s.fit_calls.end(), 0L));
        s.runs = f.runs;
        s.estimates.push_back(f.PAR);
        setup(rs, f.segfirst, f.PAR.data(), f.ireach, set.IFIXED);
        f.nsince = 0;
    }
    return s;
}

// The estimates of the program's own reach loop, for the check above.
std::vector<std::array<double, NPARMAX>> program_estimates() {
    Run run;
    std::vector<std::array<double, NPARMAX>> out;
    reachest(*run.rs, *run.fit);
    // setup wrote each fit's estimates into the first segment of its reach.
    const RunState& rs = *run.rs;
    for (int r = 1; r <= rs.NREACH; ++r) {
        std::array<double, NPARMAX> p{};
        startpar(rs, rs.endseg[r - 1] + 1, p.data());
        out.push_back(p);
    }
    return out;
}

void BM_FitSplit(benchmark::State& state) {
    const auto expected = program_estimates();
    Split s;
    for (auto _ : state) {
        state.PauseTiming();
        Run run;
        state.ResumeTiming();
        s = timed_fit(*run.rs, *run.fit);
    }
    if (s.estimates != expected) {
        state.SkipWithError("the timed fit does not return the program's estimates");
        return;
    }
    for (std::size_t r = 0; r < s.fit_runs.size(); ++r) {
        const std::string fit = "fit" + std::to_string(r + 1);
        state.counters["runs_" + fit] = static_cast<double>(s.fit_runs[r]);
        state.counters["refused_" + fit] = static_cast<double>(s.fit_calls[r] - s.fit_runs[r]);
    }
    state.counters["ms_per_run"] = 1e3 * s.model / static_cast<double>(s.runs);
    state.counters["outside_model"] = (s.engine - s.model) / s.engine;
}
BENCHMARK(BM_FitSplit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->Repetitions(5)->ComputeStatistics("min", least);

}  // namespace

// The study is copied to a directory of its own, where the program's files
// are read and written, and removed at the end.
int main(int argc, char** argv) {
    const fs::path study = fs::path(__FILE__).parent_path() / "data" / "fit2reach";
    const fs::path work = fs::temp_directory_path() / ("bench_fit." + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::copy(study, work, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path home = fs::current_path();
    fs::current_path(work);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::current_path(home);
    fs::remove_all(work);
    return 0;
}
