#pragma once
#include "fitstate.hpp"
#include "runstate.hpp"

// Reads, echoes, checks and places the block of reach r of the observed data
// file (open on rs.units.data) into `obs`.
void readobs(RunState& rs, Observations& obs, int r);

// Checks observation i of a dynamic run against the start, the one before it
// and the time step.
void datachk(RunState& rs, const Array1<double>& xm, int i, double TSTEP, double TSTART);

// Whether two observation times lie closer together than one time step.
// Times and step carry the rounding of their decimal digits, so times one
// step apart as written (0.010 and 0.015 with a step of 0.005) may differ by
// a little less than the step as stored: the spacing is short only when it
// falls short of the step by more than SPACING_ULPS units in the last place
// of the step or of the later time, whichever unit is larger.
inline constexpr double SPACING_ULPS = 4.0;
bool closer_than_step(double earlier, double later, double TSTEP);

// Places observation i of a steady-state run between two segment centres
// (obsseg, obsfrac); one upstream of the first centre is moved onto it.
void weights2(RunState& rs, int NSEG, Array1<int>& obsseg, Array1<double>& obsfrac,
              Array1<double>& xm, const Array1<double>& dist, int i);

// The reports of the observed data, as the codes of error4 and error5.
enum class ObsCountCode { TooMany = 1 };
enum class ObsValueCode {
    FirstTooEarly = 1,  // the first time and TSTART + TSTEP
    OutOfOrder,         // times I-1 and I
    TooClose,           // times I-1 and I
    BeyondStream,       // the distance and the end of the stream
};

// Too many observations; any other code writes only the notice.
[[noreturn]] void error4(RunState& rs, ObsCountCode code, int specified, int maximum);
// An observation that cannot be used.
[[noreturn]] void error5(RunState& rs, ObsValueCode code, double first, double second);
