#pragma once
// Runs of one study for many parameter sets: each set a complete run from
// the start (dynamic, or the steady state), on a model state of its own,
// reduced to a few figures at the print locations (and, with observations,
// to the weighted residual sum of squares), with the main-channel
// concentrations of every record at chosen print locations when asked. The
// sets are shared among threads; each set's result depends on its values
// alone, so the results are the same bit for bit for any number of threads.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runstate.hpp"

namespace ensemble {

// One column of the matrix of sets: parameter `param` (1..10, in the order of
// tavofit's parameter vector: dispersion, main-channel area, storage-zone
// area, exchange coefficient, main-channel and storage-zone decay, rho, kd,
// main-channel and storage-zone sorption rate) of reach `reach`, for solute
// `solute` where the parameter belongs to a solute (5..10).
struct Column {
    int reach = 1;
    int param = 1;
    int solute = 1;
};

// The parameter number of a name: tavofit's name of the parameter ("Storage
// Zone Exchange Coefficient"), in any case, or its short name (disp, area,
// area2, alpha, lambda, lambda2, rho, kd, lamhat, lamhat2).
std::optional<int> param_named(std::string_view name);

// An observed concentration of solute `solute` at print location `location`
// (1..NPRINT) at `time` [hr], with its weight. A steady-state study has no
// time: its observation is of the steady concentration, and `time` is not read.
struct Observation {
    int location = 1;
    int solute = 1;
    double time = 0;
    double value = 0;
    double weight = 1;
};

struct Options {
    int threads = 1;         // threads of the pool; 0: one per core
    double threshold = 0;    // concentration whose first crossing is the arrival time
    std::vector<Observation> observations;
    // Keep the main-channel concentrations of every record at `locations`
    // (print location numbers; empty: all of them).
    bool full = false;
    std::vector<int> locations;
    // Called with the number of sets ended, on the thread that ended the
    // set, once every `progress_every` sets and at the last; one call at a
    // time, with counts that only grow. False stops the ensemble: the sets
    // not yet begun are marked "cancelled".
    std::function<bool(std::size_t ended)> progress;
    std::size_t progress_every = 1;
};

// The figures of one solute at one print location, from the records of the
// run (the initial record and one per print interval, as the output files
// hold them). Times in hours; NaN where a figure does not exist (no arrival,
// no mass passed to weigh the centroid). A steady-state study has one figure,
// `value`, the steady concentration (the others NaN); a dynamic one has no
// `value` (NaN).
struct Figures {
    double peak = 0;      // highest main-channel concentration [M/L^3]
    double tpeak = 0;     // time of its first record [hr]
    double centroid = 0;  // integral of t C dt / integral of C dt [hr]
    double mass = 0;      // integral of Q C dt [M], dt in seconds
    double arrival = 0;   // first time C reaches the threshold, linear between records [hr]
    double value = 0;     // steady-state concentration [M/L^3]
};

struct SetResult {
    bool ok = false;
    std::string reason;            // why the set was refused or its run failed
    std::vector<Figures> figures;  // solute j, location g at (j - 1) * NPRINT + g - 1
    double rss = 0;                // weighted residual sum of squares (0 without observations)
    // With Options::full: the times of the records [hr] and the main-channel
    // concentrations, record k, location l (of Options::locations), solute j
    // at (k * nlocation + l) * NSOLUTE + j - 1. A steady-state study has one
    // record, at its starting time.
    std::vector<double> times;
    std::vector<double> main;
};

// Runs every row of `values` (nset rows of columns.size() values, row after
// row) on `study`, a run read by the programs' readers (readinputs). Under
// unsteady flow each model state reads the flow file on its own: the study's
// text of it when the study was read from texts (Units::memory_inputs), else
// the file in `dir`. A set outside the readers' range, or whose run fails, is
// marked with its reason; the others complete. A matrix, column, observation
// or location that does not fit the study throws std::invalid_argument.
std::vector<SetResult> run(const RunState& study, const std::filesystem::path& dir,
                           const std::vector<Column>& columns, const std::vector<double>& values,
                           const Options& options);

}  // namespace ensemble
