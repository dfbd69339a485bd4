// Cost of one time step against the floor of a step: the bare forward and
// backward substitution of one tridiagonal system with stored factors
// (multipliers and reciprocal pivots). The step benchmarks count segments x
// solutes as their items, the floor its unknowns, so that items per second
// compare directly; the plain step (the equations term by term) beside the
// fast one shows what the latter gains. The refactorisation at a flow change
// (coefficients and factors, and with the saved level) is compared with the
// reactive step, and a run's record cycle (the steps of a print interval,
// the finiteness check and the records) with the floor.
// scripts/bench turns the results into the table of ratios.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runstate.hpp"
#include "solver/plain_step.hpp"
#include "solver/setup.hpp"
#include "solver/steady.hpp"
#include "solver/timestep.hpp"
#include "timeloop.hpp"
#include "output/output.hpp"

namespace {

// A stream of `nseg` segments with storage and lateral inflow, three
// solutes, the reactive ones with decay and sorption in both zones, at a
// concentration that differs from the boundary so that the step does real
// work. The grid changes its segment length now and then. Its area is one
// (as in a reach under steady flow), or with `varying` it changes from
// segment to segment (as under unsteady flow), and with it the terms of the
// storage zone.
// With `plain`, the run takes the plain step (solver/plain_step.hpp).
std::unique_ptr<RunState> make_stream(int nseg, int nsolute, bool reactive, bool varying = false,
                                      bool plain = false) {
    auto rs = std::make_unique<RunState>(TAVO_LIMITS, StudySize::at_limits(TAVO_LIMITS));
    if (plain) rs->plain = std::make_unique<plain::Terms>(rs->lim);
    rs->NSEG = nseg;
    rs->NSOLUTE = nsolute;
    for (int i = 1; i <= nseg; ++i) {
        rs->deltax(i) = i % 7 == 0 ? 2.0 : 1.0;
        rs->disp(i) = 0.5;
        rs->area2(i) = 0.3;
        rs->alpha(i) = 1e-4;
        rs->q(i) = 0.2 + 1e-6 * i;
        rs->area(i) = varying ? 0.5 + 1e-6 * i : 0.5;
        rs->qlatin(i) = 1e-6;
        for (int j = 1; j <= nsolute; ++j) {
            rs->clatin(i, j) = 0.1 * j;
            if (!reactive) continue;
            rs->lambda(i, j) = 1e-5 * j;
            rs->lambda2(i, j) = 2e-5;
            rs->lamhat(i, j) = 1e-4;
            rs->lamhat2(i, j) = 5e-5;
            rs->kd(i, j) = 0.1;
            rs->rholam(i, j) = 1e-4;
            rs->csback(i, j) = 0.2;
        }
    }
    rs->IDECAY = reactive ? 1 : 0;
    rs->ISORB = reactive ? 1 : 0;
    rs->TSTEP = 0.01;
    rs->NSTEP = 1;
    rs->NBOUND = 1;
    rs->IBOUND = BoundaryOption::Concentration;
    for (int j = 1; j <= nsolute; ++j) rs->usconc(1, j) = rs->uscurrent(j) = 1.0;
    rs->RUNTYPE = settype(rs->IDECAY, rs->ISORB, rs->TSTEP);
    preproc(*rs, rs->NSEG);
    saven(*rs, rs->NSEG);
    steady(*rs, rs->NSEG);
    for (int j = 1; j <= nsolute; ++j)
        for (int i = 1; i <= nseg; ++i) rs->conc(i, j) = 0.5 * rs->conc(i, j);
    return rs;
}

// The floor: forward elimination g = L^-1 d, then x = U^-1 g with the
// stored reciprocal pivots. Plain arrays, nothing else in the loop. With
// `rearranged`, the backward row in the order of the solver's kernel,
// g·r − (c·r)·x, which is shorter on its critical path.
template <bool rearranged>
void floor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> m(n), r(n), c(n), d(n), g(n), x(n);
    for (int i = 0; i < n; ++i) {
        const double b = 4.0 + 0.001 * (i % 13), a = i > 0 ? -1.0 : 0.0;
        c[i] = i < n - 1 ? -1.5 : 0.0;
        m[i] = i > 0 ? a * r[i - 1] : 0.0;
        r[i] = 1.0 / (i > 0 ? b - m[i] * c[i - 1] : b);
        d[i] = 1.0 + 0.01 * (i % 17);
    }
    for (auto _ : state) {
        g[0] = d[0];
        for (int i = 1; i < n; ++i) g[i] = d[i] - m[i] * g[i - 1];
        x[n - 1] = g[n - 1] * r[n - 1];
        for (int i = n - 2; i >= 0; --i)
            x[i] = rearranged ? g[i] * r[i] - (c[i] * r[i]) * x[i + 1] : (g[i] - c[i] * x[i + 1]) * r[i];
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void BM_Floor(benchmark::State& state) { floor<false>(state); }
void BM_FloorRearranged(benchmark::State& state) { floor<true>(state); }
BENCHMARK(BM_Floor)->ArgName("nseg")->Arg(1000)->Arg(10000)->Arg(50000);
BENCHMARK(BM_FloorRearranged)->ArgName("nseg")->Arg(1000)->Arg(10000)->Arg(50000);

// One step; with `plain`, the plain step that the fast one must agree with,
// whose ratio to the floor shows what the fast one gains.
void step(benchmark::State& state, bool plain) {
    const int nseg = static_cast<int>(state.range(0));
    const int nsolute = static_cast<int>(state.range(1));
    const bool reactive = state.range(2) != 0;
    auto rs = make_stream(nseg, nsolute, reactive, state.range(3) != 0, plain);
    for (auto _ : state) {
        if (reactive)
            react(*rs, rs->NSEG);
        else
            conser(*rs, rs->NSEG);
        benchmark::DoNotOptimize(rs->conc(nseg, 1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * nseg * nsolute);
}
void BM_Step(benchmark::State& state) { step(state, false); }
void BM_PlainStep(benchmark::State& state) { step(state, true); }
BENCHMARK(BM_PlainStep)
    ->ArgNames({"nseg", "nsolute", "reactive", "varying"})
    ->ArgsProduct({{1000, 10000, 50000}, {3}, {1}, {0}});
BENCHMARK(BM_Step)
    ->ArgNames({"nseg", "nsolute", "reactive", "varying"})
    ->ArgsProduct({{1000, 10000, 50000}, {3}, {1, 0}, {0}})
    ->ArgsProduct({{1000, 50000}, {1}, {1, 0}, {0}})
    ->ArgsProduct({{1000, 50000}, {3}, {1}, {1}});

// A run's record cycle as the time loop takes it: `per_record` steps, then
// at the print time the finiteness check, one record per solute (main
// channel and sorbed, `nprint` print locations) and the check that the
// writes succeeded. The output files are /dev/null, so that the disk is not
// timed but the formatting and the writes are. Items are the steps' segments
// x solutes, so that the time per step reads against the floor as the
// step's does. `check`: 1 the check as the time loop makes it (RecordCheck),
// 0 none, 2 the search of every value at every record (check_finite);
// against 0 they show what the check costs.
void BM_RecordCycle(benchmark::State& state) {
    const int nseg = static_cast<int>(state.range(0));
    const int nsolute = static_cast<int>(state.range(1));
    const int per_record = static_cast<int>(state.range(2));
    const int nprint = static_cast<int>(state.range(3));
    const int check = static_cast<int>(state.range(4));
    auto rs = make_stream(nseg, nsolute, true);
    rs->PRTOPT = 1;
    rs->NPRINT = nprint;
    for (int g = 1; g <= nprint; ++g) {
        rs->prtseg(g) = 1 + static_cast<int>((static_cast<long long>(nseg - 1) * (g - 1)) / nprint);
        rs->prtwt(g) = 0.5;
    }
    for (int j = 0; j < nsolute; ++j) {
        for (auto* files : {&rs->units.out, &rs->units.sorbout}) {
            files->emplace_back();
            if (!files->back().open("/dev/null")) {
                state.SkipWithError("/dev/null cannot be opened");
                return;
            }
        }
    }
    RecordCheck finite;
    for (auto _ : state) {
        if (check == 1) finite.before_steps();
        for (int k = 0; k < per_record; ++k) {
            react(*rs, rs->NSEG);
            rs->TIME += rs->TSTEP;
        }
        if (check == 1) finite.before_record(*rs);
        if (check == 2) check_finite(*rs);
        for (int j = 1; j <= nsolute; ++j) output(*rs, j, rs->work.work1, rs->work.work2);
        check_outputs_written(*rs);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * per_record * nseg * nsolute);
}
BENCHMARK(BM_RecordCycle)
    ->ArgNames({"nseg", "nsolute", "steps", "nprint", "check"})
    ->ArgsProduct({{50000}, {3}, {1, 5, 50}, {10}, {1}})
    ->ArgsProduct({{50000}, {3}, {1, 5}, {10}, {0, 2}});

// A refactorisation: the coefficients of the new flow with their factors
// (preproc3); with `save_too`, also what a flow change adds after its step,
// the new level saved (saven), which steady flow never repeats. Its items
// are the segments, so that its time reads against a 3-solute step.
void refactorise(benchmark::State& state, bool save_too) {
    const int nseg = static_cast<int>(state.range(0));
    auto rs = make_stream(nseg, 3, true, state.range(1) != 0);
    for (auto _ : state) {
        preproc3(*rs, rs->NSEG, rs->btermsn, rs->gamman, rs->qlatinn, rs->clatinn, rs->arean);
        if (save_too) saven(*rs, rs->NSEG);
        benchmark::DoNotOptimize(rs->records(1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * nseg);
}
void BM_Refactorise(benchmark::State& state) { refactorise(state, false); }
void BM_FlowChange(benchmark::State& state) { refactorise(state, true); }
BENCHMARK(BM_Refactorise)->ArgNames({"nseg", "varying"})->ArgsProduct({{1000, 50000}, {0, 1}});
BENCHMARK(BM_FlowChange)->ArgNames({"nseg", "varying"})->ArgsProduct({{1000, 50000}, {0, 1}});

// The steps of a flow change as a run takes them: the refactorisation, the
// first step with the old level apart, the level saved, and the next step
// (reactive, three solutes), so that a refactorisation that leaves its
// records out of the caches pays for it here.
void BM_ChangeCycle(benchmark::State& state) {
    const int nseg = static_cast<int>(state.range(0));
    auto rs = make_stream(nseg, 3, true, state.range(1) != 0);
    for (auto _ : state) {
        preproc3(*rs, rs->NSEG, rs->btermsn, rs->gamman, rs->qlatinn, rs->clatinn, rs->arean);
        react(*rs, rs->NSEG);
        saven(*rs, rs->NSEG);
        react(*rs, rs->NSEG);
        benchmark::DoNotOptimize(rs->conc(nseg, 1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * nseg);
}
BENCHMARK(BM_ChangeCycle)->ArgNames({"nseg", "varying"})->ArgsProduct({{1000, 50000}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
