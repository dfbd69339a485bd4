#pragma once
// The fit summary that tavofit writes when asked (--summary FILE): per fitted
// reach a CSV row per estimated parameter and one row of fit-wide values,
// with plain warnings where an estimate is not to be trusted, and the
// observed and predicted values of every fit in FILE's companion
// (FILE with ".residuals.csv" in place of ".csv").
#include <ostream>
#include <string>
#include <vector>

#include "fitparams.hpp"
#include "fitstate.hpp"
#include "runstate.hpp"

namespace lsq {
struct Fit;
}

struct StartFit;

// The companions of the summary file `name`: the observed and fitted values,
// the limits across reaches, and with --starts the table of every start.
std::string residuals_name(const std::string& name);
std::string starts_name(const std::string& name);
std::string joint_name(const std::string& name);
// The header rows the files begin with (without the line end).
extern const std::string SUMMARY_HEADER;
extern const char* const RESIDUALS_HEADER;
extern const char* const STARTS_HEADER;

// Opens the two files (three with --starts) and writes their header rows.
void summary_open(RunState& rs, FitState& fs);

// The rows of the fit of reach r just ended, with the engine's result and the
// starting vector; runs the model (without trace records) for the
// sensitivities, so call it before the estimates are written into the model
// for good. Warnings go to the console too when fs.console_warnings is set.
void summary_write(RunState& rs, FitState& fs, int r, const lsq::Fit& fit,
                   const std::array<double, NPARMAX>& start);

// With --starts: a row for every start of the fit of reach r, `best` the chosen one.
void summary_starts(FitState& fs, int r, const std::vector<StartFit>& fits, std::size_t best);

// The range of the exchange Damkohler number (check::damkohler) over the 95 percent limits of
// the estimated storage-zone area and exchange coefficient (the estimate
// alone without limits); an area limit at or below zero makes it unbounded.
struct DaiRange {
    double low, high;
};
DaiRange damkohler_range(const RunState& rs, int first, int last, const lsq::Fit& fit);

// Spearman's rank correlation of a with b (NAN for fewer than three values
// or a constant one).
double rank_correlation(const std::vector<double>& a, const std::vector<double>& b);

// The rank correlation of |weighted residual| with the predicted value over
// the weighted observations of a fit, and whether it shows a spread that
// grows with the prediction: at least 0.3, at the 1 percent level, with 10
// or more observations.
double spread_correlation(const lsq::Fit& fit);
bool spread_grows(double rho, const lsq::Fit& fit);

// The warnings of estimate k (0-based among fit.estimated) started from
// `start`, with its composite scaled sensitivity and the largest of the fit.
std::vector<std::string> estimate_warnings(const lsq::Fit& fit, int k, double start, double css,
                                           double css_max);

// Composite scaled sensitivity of each parameter of `est` (1-based indices) at
// PAR: sqrt(sum_i w_i (df_i/db_j b_j)^2 / N), by central differences of the model.
std::vector<double> composite_sensitivities(RunState& rs, FitState& fs, const double* PAR,
                                            const std::vector<int>& est);
