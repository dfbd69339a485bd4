#pragma once
// Runs of one study for many parameter sets: each set a complete dynamic run
// from the start, on a model state of its own, reduced to a few figures at
// the print locations (and, with observations, to the weighted residual sum
// of squares). The sets are shared among threads; each set's result depends
// on its values alone, so the results are the same bit for bit for any
// number of threads.
#include <filesystem>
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
// (1..NPRINT) at `time` [hr], with its weight.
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
};

// The figures of one solute at one print location, from the records of the
// run (the initial record and one per print interval, as the output files
// hold them). Times in hours; NaN where a figure does not exist (no arrival,
// no mass passed to weigh the centroid).
struct Figures {
    double peak = 0;      // highest main-channel concentration [M/L^3]
    double tpeak = 0;     // time of its first record [hr]
    double centroid = 0;  // integral of t C dt / integral of C dt [hr]
    double mass = 0;      // integral of Q C dt [M], dt in seconds
    double arrival = 0;   // first time C reaches the threshold, linear between records [hr]
};

struct SetResult {
    bool ok = false;
    std::string reason;            // why the set was refused or its run failed
    std::vector<Figures> figures;  // solute j, location g at (j - 1) * NPRINT + g - 1
    double rss = 0;                // weighted residual sum of squares (0 without observations)
};

// Runs every row of `values` (nset rows of columns.size() values, row after
// row) on `study`, a dynamic run read by the programs' readers (readinputs).
// Under unsteady flow each model state reads the flow file of `dir` on its
// own. A set outside the readers' range, or whose run fails, is marked with
// its reason; the others complete. A matrix or column that does not fit the
// study throws std::invalid_argument.
std::vector<SetResult> run(const RunState& study, const std::filesystem::path& dir,
                           const std::vector<Column>& columns, const std::vector<double>& values,
                           const Options& options);

}  // namespace ensemble
