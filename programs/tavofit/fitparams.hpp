#pragma once
// The parameter vector of a fit and the predicted values at the observations:
// what joins the engine to the model.
#include "fitstate.hpp"
#include "runstate.hpp"

// The vector of ten parameters from the model's values at segment segfirst.
void startpar(const RunState& rs, int segfirst, double* PAR);

// The smallest value of each parameter that okparam accepts, and the
// parameters' names as the echo's "Model Parameters" table gives them.
inline constexpr std::array<double, NPARMAX> PARMIN{0.01, 1e-70, 1e-70, 0.0, 0.0,
                                                    0.0,  0.0,   0.0,   0.0, 0.0};
extern const std::array<const char*, NPARMAX> PARNAME;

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
