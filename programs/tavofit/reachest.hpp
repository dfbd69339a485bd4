#pragma once
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "lsq/fit.hpp"

#include "fitstate.hpp"
#include "model.hpp"
#include "runstate.hpp"

// The fit, reach by reach from upstream: each reach's observations are read;
// a reach with observations is fitted together with the reaches without
// observations above it, and the estimates are written into its segments.
// Closes the observed data, parameter estimates and engine report files.
void reachest(RunState& rs, FitState& fs);

// Before the fit of reach r, whose observations are in fs.obs: the fit's
// number, the end of its domain and of its model runs, the checks of its site
// or distances, and the warnings about its observations and its work (its
// span line is added to fs.span).
void fit_domain(RunState& rs, FitState& fs, int r);

// For --check: the observed data file read as the fit reads it, reach by
// reach, with fit_domain and the starting vector of each fit, and nothing
// fitted.
void observations_of_the_fits(RunState& rs, FitState& fs);

// The domain end of a fit of reach r: 15 segments below it, within the stream.
int fitend(const RunState& rs, int r);

// The records written around the fit of reach r: the line of the engine
// report before it, the heading of the parameter estimates file with the
// column headings of the estimated parameters, and after it the table of
// their values.
void report_line(std::ostream& report, int r);
void estimation_heading(std::ostream& estimates, const Settings& set, int r);
void estimates_table(std::ostream& estimates, const Settings& set, int r, const double* PAR,
                     int NPAR);

// Why parameter j (1..10) has no effect on the model's predicted values, as
// far as the run's options tell; PAR the vector it was held in.
const char* without_effect(const RunState& rs, const Settings& set, const double* PAR, int j);

// After the table of the estimates: a note for each parameter the engine held
// at its starting value because it had no effect, with the reason.
void held_lines(std::ostream& estimates, const RunState& rs, const Settings& set,
                const double* PAR, const std::vector<int>& held);

// One fit of the current group from a starting vector, with the engine's
// report and the trace records kept, not written: fits from several starts
// can run side by side, each on its own model state, and the chosen one is
// written as a single fit writes it.
struct StartFit {
    std::array<double, NPARMAX> start{}, par{};
    lsq::Fit result;
    std::string report, trace;
};

// The engine's result of the fit of reach r (the last of its group) from the
// start chosen, kept for FitState::kept.
struct KeptFit {
    int reach = 0;
    int first_reach = 0;  // the first reach of the group fitted together
    std::array<double, NPARMAX> start{};
    lsq::Fit fit;
};

// After every model call of a start: N, the predicted values and the weights.
using StartTick = std::function<void(int, const double*, const double*)>;

// The fit from `start` on the model state rs, fs (its weights, work arrays,
// echo file and console), its model runs on the copies of `pool`; `tick`,
// when set, after every model call.
StartFit fit_from(RunState& rs, FitState& fs, ModelPool& pool,
                  const std::array<double, NPARMAX>& start, const StartTick& tick);

// The fits from every start, side by side on the threads of `pool` (each
// start serving its model calls on all of them), with the same results and
// the same files as fit_from start after start: each start on weights and
// work arrays of its own, what its model calls write to the echo file and
// the console kept and written in the order of the starts. A stop met in a
// start (a stop asked for, a fatal error of a model run) ends the fit as it
// would have ended sequentially: what the starts before it wrote and what
// it wrote itself are written, and its stop is rethrown. tick(k): the tick
// of start k, called from the thread that runs it.
std::vector<StartFit> fit_starts(RunState& rs, FitState& fs, ModelPool& pool,
                                 const std::vector<std::array<double, NPARMAX>>& starts,
                                 const std::function<StartTick(std::size_t)>& tick);

// The K starts of a fit: `start` first, then K - 1 points of a Latin
// hypercube in the logarithm of each estimated parameter, a factor of 5
// either way, from a fixed seed (the same starts for the same K).
std::vector<std::array<double, NPARMAX>> start_vectors(const std::array<double, NPARMAX>& start,
                                                       const Settings& set, bool unsteady, int K);

// The start whose fit has the least residual sum of squares, or the first
// start whose fit reached it (within STARTS_RTOL); a fit whose arguments were
// rejected counts only when all were.
std::size_t best_start(const std::vector<StartFit>& fits);

// A fit reached the best one when its RSS is within this relative tolerance.
inline constexpr double STARTS_RTOL = 1e-6;
bool reached(const StartFit& f, const StartFit& best);

// On the console: how many starts reached the best fit, and where the others ended.
void starts_line(std::ostream& console, int r, const std::vector<StartFit>& fits,
                 std::size_t best);
