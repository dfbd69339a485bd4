// Cost of one time step (right-hand side, substitution with the stored
// factors, storage and sorbed phases) by the number of segments and solutes,
// and the cost of refactorising at a flow change for comparison.
#include <benchmark/benchmark.h>

#include <memory>

#include "runstate.hpp"
#include "solver/setup.hpp"
#include "solver/steady.hpp"
#include "solver/timestep.hpp"

namespace {

// A stream of `nseg` segments with storage, at a concentration that differs
// from the boundary so that the step does real work.
std::unique_ptr<RunState> make_stream(int nseg, int nsolute, bool reactive) {
    auto rs = std::make_unique<RunState>(TAVO_LIMITS);
    rs->NSEG = nseg;
    rs->NSOLUTE = nsolute;
    for (int i = 1; i <= nseg; ++i) {
        rs->deltax(i) = i % 7 == 0 ? 2.0 : 1.0;
        rs->disp(i) = 0.5;
        rs->area2(i) = 0.3;
        rs->alpha(i) = 1e-4;
        rs->q(i) = 0.2;
        rs->area(i) = 0.5;
        for (int j = 1; j <= nsolute; ++j) {
            rs->lambda(i, j) = reactive ? 1e-5 : 0.0;
            rs->lamhat(i, j) = reactive ? 1e-4 : 0.0;
            rs->kd(i, j) = reactive ? 0.1 : 0.0;
            rs->rholam(i, j) = reactive ? 1e-4 : 0.0;
        }
    }
    rs->IDECAY = reactive ? 1 : 0;
    rs->TSTEP = 0.01;
    rs->NSTEP = 1;
    rs->NBOUND = 1;
    rs->IBOUND = 1;
    for (int j = 1; j <= nsolute; ++j) rs->usconc(1, j) = rs->uscurrent(j) = 1.0;
    rs->RUNTYPE = settype(rs->IDECAY, 0, rs->TSTEP);
    preproc(*rs, rs->NSEG);
    saven(*rs, rs->NSEG);
    steady(*rs, rs->NSEG);
    for (int j = 1; j <= nsolute; ++j)
        for (int i = 1; i <= nseg; ++i) rs->conc(i, j) = 0.5 * rs->conc(i, j);
    return rs;
}

void BM_Step(benchmark::State& state) {
    const int nseg = static_cast<int>(state.range(0));
    const int nsolute = static_cast<int>(state.range(1));
    const bool reactive = state.range(2) != 0;
    auto rs = make_stream(nseg, nsolute, reactive);
    for (auto _ : state) {
        dynamic(*rs, rs->NSEG);
        benchmark::DoNotOptimize(rs->conc(nseg, 1));
    }
    state.SetItemsProcessed(state.iterations() * nseg * nsolute);
}
BENCHMARK(BM_Step)
    ->ArgNames({"nseg", "nsolute", "reactive"})
    ->Args({1000, 1, 0})
    ->Args({1000, 3, 0})
    ->Args({50000, 1, 0})
    ->Args({50000, 3, 0})
    ->Args({50000, 1, 1})
    ->Args({50000, 3, 1});

// What a flow change adds to its step: the coefficients and their factors.
void BM_Refactorise(benchmark::State& state) {
    const int nseg = static_cast<int>(state.range(0));
    auto rs = make_stream(nseg, 3, false);
    for (auto _ : state) {
        preproc3(*rs, rs->NSEG, rs->btermsn, rs->gamman, rs->qlatinn, rs->clatinn, rs->arean);
        saven(*rs, rs->NSEG);
        benchmark::DoNotOptimize(rs->bwork(nseg, 1));
    }
}
BENCHMARK(BM_Refactorise)->Arg(50000);

}  // namespace

BENCHMARK_MAIN();
