#pragma once
// What tavofit adds to the run state of the model: the estimation settings,
// the observations of the reach being fitted, and the state of the fit.
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "arrays.hpp"
#include "limits.hpp"
#include "output/outfile.hpp"

struct KeptFit;

// The ten model parameters the fit can adjust, in the order of the settings
// file and of the parameter vector.
inline constexpr int NPARMAX = 10;

// The estimation settings file, as read by starinit.
struct Settings {
    int IWEIGHT = 0, IVAPRX = 0, MIT = 0, NPRT = 0;
    double DELTA = 0, STOPP = 0, STOPSS = 0;
    std::array<int, NPARMAX> IFIXED{};     // 0: estimated
    std::array<double, NPARMAX> SCALE{};
    int NPARE = 0;                          // number of estimated parameters
    // Column headings of the estimated parameters: row 1 and row 2, NPARE each.
    std::array<std::array<std::string, NPARMAX>, 2> labels;

    bool estimated(int i) const { return IFIXED[i - 1] == 0; }  // i = 1..10
};

// The observations of the current reach, overwritten reach by reach.
struct Observations {
    explicit Observations(int maxobs)
        : xm(maxobs), y(maxobs), obsseg(maxobs), obsfrac(maxobs) {}
    int N = 0;
    Array1<double> xm;       // time [hr] (dynamic run) or distance [L] (steady state)
    Array1<double> y;        // observed concentration
    Array1<int> obsseg;      // steady state: segment above the observation
    Array1<double> obsfrac;  // steady state: fraction of the way to the next centre
};

// The engine's length of work area for MAXOBS observations and ten parameters.
inline constexpr int LDSTAK = 280466;

struct FitState {
    explicit FitState(const ModelLimits& lim)
        : obs(lim.MAXOBS), obswt(lim.MAXOBS), res(lim.MAXOBS), pv(lim.MAXOBS) {}

    const int NPAR = NPARMAX;
    Settings set;
    Observations obs;

    int ireach = 0;    // reach whose block was read last
    int nsince = 0;    // reaches read since the last fit, the current one included
    int nfit = 0;      // fits started so far; in a dynamic run the print location of the site
    int segfirst = 1;  // first segment of the current group
    int seglast = 0;   // last segment of the model domain during the current fit
    double tfit = 0;   // end time [hr] of every model run of a dynamic fit

    std::array<double, NPARMAX> PAR{};  // parameter vector of the current fit
    std::array<double, NPARMAX> STP{};  // all zero: the engine selects its steps
    std::vector<double> obswt, res;     // weights and residuals, MAXOBS each
    std::vector<double> pv;             // predicted values of the last evaluation

    // Held by setpv between its calls: the step of a pending observation.
    double firsttime = 0, firstpt = 0;

    // Model evaluations of the current fit that ran the model.
    long runs = 0;

    // Where tavorun writes its trace records: the parameter estimates file
    // when null, else this stream (a fit's model calls write theirs to the
    // FitOutput of their start).
    std::ostream* trace_to = nullptr;
    // --starts K: each reach fitted from K starts, the best one kept.
    int starts = 1;

    // The fit summary, when asked for (empty name: none).
    std::string summary_name;
    OutStream summary, residuals, starts_csv, joint;

    // The engine's result of each fit also goes here when it is set (the
    // Python package).
    std::vector<KeptFit>* kept = nullptr;
    bool console_warnings = false;

    std::size_t told = 0;  // warnings of the run state written on standard error so far
    std::string span;      // per fit: its segments, steps and model runs (for --check)

    // Threads of the model runs (--threads); 0: the cores available.
    int threads = 0;
};
