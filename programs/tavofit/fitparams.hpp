#pragma once
// The parameter vector of a fit and the predicted values at the observations:
// what joins the engine to the model.
#include "fitstate.hpp"
#include "runstate.hpp"

// The numbers (1..10) of the parameters, in the order of the settings file
// and of the parameter vector, by the names of the run state's arrays.
enum ParameterNumber : int {
    DISP = 1, AREA, AREA2, ALPHA, LAMBDA, LAMBDA2, RHO, KD, LAMHAT, LAMHAT2
};

// One parameter of the fit: its name as the echo's "Model Parameters" table
// gives it, its unit, its short name (the name of its array), the smallest
// value okparam accepts, and the array of the run state that holds its
// value, per segment or per segment and solute. The fit reads the dispersion
// at the segment's downstream face (setup writes the segment's own, disp,
// with it); rho has no array of its own: the run state keeps only
// rholam = rho x lamhat.
struct FitParameter {
    const char* name;
    const char* unit;
    const char* short_name;
    double min;
    Array1<double> RunState::*segment;  // per segment, else null
    Array2<double> RunState::*solute;   // per segment and solute, else null
};

inline constexpr std::array<FitParameter, NPARMAX> PARAMETERS{{
    {"Dispersion Coefficient", "L^2/s", "disp", 0.01, &RunState::dface, nullptr},
    {"Main Channel Cross-Sectional Area", "L^2", "area", 1e-70, &RunState::area, nullptr},
    {"Storage Zone Area", "L^2", "area2", 1e-70, &RunState::area2, nullptr},
    {"Storage Zone Exchange Coefficient", "1/s", "alpha", 0.0, &RunState::alpha, nullptr},
    {"Main Channel First-Order Decay Rate", "1/s", "lambda", 0.0, nullptr, &RunState::lambda},
    {"Storage Zone First-Order Decay Rate", "1/s", "lambda2", 0.0, nullptr, &RunState::lambda2},
    {"Accessible Sediment/Volume Water", "M/L^3", "rho", 0.0, nullptr, nullptr},
    {"Distribution Coefficient", "L^3/M", "kd", 0.0, nullptr, &RunState::kd},
    {"Main Channel Sorption Rate Coefficient", "1/s", "lamhat", 0.0, nullptr, &RunState::lamhat},
    {"Storage Zone Sorption Rate Coefficient", "1/s", "lamhat2", 0.0, nullptr, &RunState::lamhat2},
}};

// Parameter j (1..10) of the table, and its name.
inline const FitParameter& parameter(int j) { return PARAMETERS[j - 1]; }
inline const char* parameter_name(int j) { return parameter(j).name; }

// Whether a storage-zone parameter (its area or the exchange coefficient) is
// estimated.
inline bool storage_estimated(const Settings& set) {
    return set.estimated(AREA2) || set.estimated(ALPHA);
}

// The value of parameter j at segment i for solute 1, as the fit reads it.
double parameter_value(const RunState& rs, int j, int i);

// The vector of ten parameters from the model's values at segment segfirst.
void startpar(const RunState& rs, int segfirst, double* PAR);

// Whether a trial vector may be run; a refused one gets the flag value
// -9999999.99 in all N predicted values.
bool okparam(const double* PAR, double* pv, int N);

// The starting vector of the fit of reach r must pass okparam, fixed
// parameters included: otherwise no model run would ever be made and the
// starting values would be reported as estimates. A fatal input report
// names the reach, the parameter, its value and the bound.
void startcheck(RunState& rs, const FitState& fs, int r);

// Writes the estimated entries of PAR into segments segfirst..endseg(ireach)
// and forms the dispersion of the faces that join the group to its
// neighbours.
void setup(RunState& rs, int segfirst, const double* PAR, int ireach,
           const std::array<int, NPARMAX>& IFIXED);

// Predicted values of a steady-state run: conc interpolated between the two
// segment centres around each observation.
void setpv2(int N, double* pv, const RunState& rs, const Observations& obs);

// After each step of a dynamic model run at time t: completes a pending
// observation by interpolation in time and starts the next one that lies in
// [t, t + TSTEP). `pending` and `k` belong to the model run (0 and 1 at its
// start); the time and value of a pending observation are kept in `fs`.
void setpv(int& pending, int& k, const Observations& obs, double t, double TSTEP, int nfit,
           const RunState& rs, double* pv, FitState& fs);
