// A small tracer study written into a working directory: the parameter,
// flow, control and settings files of tavo and tavofit, observations made
// by running tavo itself, and an in-process run of tavofit.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "fitstate.hpp"
#include "runstate.hpp"

namespace study {

struct Reach {
    int nseg;
    double length, disp, area2, alpha;
    double lambda = 0.0;  // main-channel decay rate [1/s]
};

struct Study {
    std::vector<Reach> reaches;
    std::vector<double> prtloc;
    double tstep = 0.005, tfinal = 1.5, pstep = 0.02;
    double q = 0.1, area = 0.5;
    bool unsteady = false;  // three flow sets an hour apart instead of steady flow
    // observation window [hr] for each print location
    double obs_from = 0.01, obs_to = 1.2;
    // the noise of write_data: a multiple of each value, or of the site's
    // largest value (errors of the same size at every value)
    bool additive_noise = false;
};

// Writes the parameter file `name` of the study with the given reach values.
void write_params(const std::filesystem::path& dir, const std::string& name, const Study& s);
void write_flow(const std::filesystem::path& dir, const Study& s);

// Runs tavo on the study in `dir` and returns the output records
// (time, then the concentration at each print location).
std::vector<std::vector<double>> simulate(const std::filesystem::path& dir, const Study& s);

// Data file: print location k's values as the observations of the k-th
// reach listed in `reach_of_site` (0-based list of reach numbers, 1-based),
// other reaches empty; `noise` multiplies each value by (1 + noise * N(0,1)).
void write_data(const std::filesystem::path& dir, const Study& s,
                const std::vector<std::vector<double>>& records,
                const std::vector<int>& reach_of_site, double noise = 0.0, unsigned seed = 1);

// Settings file: IWEIGHT and the estimated parameters (1..10).
void write_settings(const std::filesystem::path& dir, int iweight, const std::vector<int>& est);

// control.inp of tavofit with the parameter file `params`.
void write_fit_control(const std::filesystem::path& dir, const std::string& params);

// A tavofit run in-process in `dir` (maininit, reachest, mainrun, closef).
struct FitRun {
    explicit FitRun(const std::filesystem::path& dir);
    ~FitRun();
    void all();
    std::unique_ptr<RunState> rs;
    std::unique_ptr<FitState> fs;
    std::filesystem::path old_cwd;
};

// The estimates with their 95 percent limits from an engine report: for each
// fit, per estimated parameter (index 1..10) the value, lower and upper limit.
struct Estimate {
    int index;
    double value, sd, lower, upper;
};
std::vector<std::vector<Estimate>> report_estimates(const std::filesystem::path& report);

// The numbers of a line of an output file, read from left to right until one
// cannot be read.
std::vector<double> numbers(const std::string& line);

// After maininit: the fit state of the first reach's fit as reachest sets it,
// with the observations read.
void first_fit(FitRun& run);

}  // namespace study
