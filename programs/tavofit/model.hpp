#pragma once
// The model routine of the fit: one complete simulation per trial vector, on
// segments 1..seglast and, in a dynamic run, up to tfit.
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fitstate.hpp"
#include "lsq/nlswc.hpp"
#include "pool.hpp"
#include "runstate.hpp"

// One evaluation for the engine: PAR(1..NPAR) the trial vector, pv(1..N) the
// predicted values to fill, WT(1..N) the engine's weights (revised when
// IWEIGHT is 1). XM, M and IXM are the engine's copy of the observations'
// independent variable, which the model takes from fs.obs.
void tavorun(RunState& rs, FitState& fs, const double* PAR, int NPAR, const double* XM, int N,
             int M, int IXM, double* pv, double* WT);

// The model run of one evaluation without its bookkeeping (no weight revision,
// no trace record): false, with the flag values in pv, when okparam refuses PAR.
bool evaluate(RunState& rs, FitState& fs, const double* PAR, double* pv);

// The trial values of the estimated parameters, one record of the parameter
// estimates file.
void trace(RunState& rs, const Settings& set, const double* PAR, int NPAR);
void trace(std::ostream& os, const Settings& set, const double* PAR, int NPAR);

// The dynamic model run of one evaluation; picks up the predicted values.
void dynamic2(RunState& rs, FitState& fs, double* pv);

// A model run from its start on segments 1..last: for a dynamic run the flow
// back at set 1 (setup2, unsteady flow only), the coefficients and the
// schedule at the start (setup3) and the level saved (saven); then the steady
// state, the result of a steady-state run and the initial condition of a
// dynamic one. Used by every evaluation and by the final run.
void restart(RunState& rs, int last);

// Unsteady flow back to set 1 of the flow file, on segments 1..last.
void setup2(RunState& rs, int last);

// The coefficients rebuilt from the current parameters, and the boundary
// state and the change schedule back at the start of the run.
void setup3(RunState& rs, int last);

// One thread's model for the fit: a copy of what a model evaluation reads
// and changes, of the run state and of the fit state, with its echo file and
// console kept apart (what an evaluation writes there reaches the real ones
// in the order of the engine's calls).
struct ModelCopy {
    explicit ModelCopy(const ModelLimits& lim);
    ~ModelCopy();
    ModelCopy(const ModelCopy&) = delete;
    ModelCopy& operator=(const ModelCopy&) = delete;
    std::ostringstream echo, console;  // before rs, which writes into them
    std::unique_ptr<RunState> rs;
    std::unique_ptr<FitState> fs;
};
using ModelPool = StatePool<ModelCopy>;

// The copy brought to the state of the fit about to start.
void copy_fit(ModelCopy& copy, const RunState& rs, const FitState& fs);

// Every copy of the pool brought to it.
void copy_fit(ModelPool& pool, const RunState& rs, const FitState& fs);

// Where the model calls of one fit write, besides the engine's arrays: the
// echo file, the console, the trace records, and the count of the calls
// that ran the model.
struct FitOutput {
    std::ostream& echo;
    std::ostream& console;
    std::ostream& trace;
    long& runs;
};

// The model routine of one fit in its two halves, over the copies of `pool`
// (each already brought to the fit's start: copy_fit): predict evaluates the
// trial vectors on the copies, side by side; complete does the rest of
// tavorun in the order of the engine's calls: the weights revised (IWEIGHT
// 1), the trace record, and what the evaluation wrote to the echo file or
// the console (a stop met there, such as a fatal flow-file error, stops the
// fit then). Before each call's rest `before()`, after it `tick(pv, wt)`.
// Several fits of the same start state may share the pool at once, each
// from a thread of it, each with its own FitOutput.
class FitModel {
public:
    using Tick = std::function<void(const double* pv, const double* wt)>;
    FitModel(const FitState& fs, ModelPool& pool, FitOutput out, std::function<void()> before,
             Tick tick);
    const lsq::BatchModel& halves() const { return halves_; }

private:
    // What an evaluation left besides its values: texts and a stop.
    struct Aside {
        std::array<double, NPARMAX> par{};
        std::string echo, console;
        std::exception_ptr stop;
    };
    void predict(int count, const double* const* par, double* const* pv);
    void complete(const double* par, const double* pv, double* wt);

    const FitState& fs_;
    ModelPool& pool_;
    FitOutput out_;
    std::function<void()> before_;
    Tick tick_;
    lsq::BatchModel halves_;
    std::mutex mutex_;
    std::vector<Aside> aside_;
};
