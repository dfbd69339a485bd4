#pragma once
#include <initializer_list>
#include <optional>
#include <string_view>

#include "runstate.hpp"

// The time that stands for a change that never comes, in the change schedule.

// Stops with a fatal input report when `time` [hr] (named `name` in it) lies
// at or beyond the never time, before or after zero: the schedule could not
// tell a change due then from one that never comes.
void check_time(RunState& rs, std::string_view name, double time);

// Stops with a fatal input report when `value`, the `what` of reach `reach`
// (and of solute `solute` when above 0), is negative: `why` says what a
// negative value would do.
void refuse_negative(RunState& rs, std::string_view what, std::string_view why, int reach,
                     int solute, double value);

// IBOUND 2: stops with a fatal input report when `flow` at the upstream
// boundary is zero, for the mass fluxes are divided by it: QSTART as the
// conditions are read (no `due`), or the flow at the first location of the
// flow set due at time `due` [hr].
void check_zero_flux_flow(RunState& rs, double flow, std::optional<double> due = std::nullopt);

// IBOUND 2: stops with a fatal input report when `flow` at the upstream
// boundary is subnormal, or when a mass flux of condition `from` or later
// divided by it is not a finite number. A zero flow is left to check_zero_flux_flow.
void check_flux_flow(RunState& rs, double flow, int from);

// After init, with the parameter and flow files open: the parameter file in
// its fixed order, with the head of the flow file (inputq) before the
// upstream boundary conditions.
void input(RunState& rs);
// Called by input in this order, each reads its block of the parameter file
// (units.param) into the members named, echoes it to echo.out, and stops
// with a fatal report on a value out of range.
// Simulation control: TITLE, PRTOPT, PSTEP, TSTEP, TSTART (= TIME), TFINAL,
// XSTART, DSBOUND, and NSTEP, the steps of one print interval.
void input1(RunState& rs);
// Reaches and segments: NREACH, NSEG, endseg, and per segment deltax, disp,
// area2, alpha.
void input2(RunState& rs);
// Solute count and options: NSOLUTE, IDECAY, ISORB.
void input3(RunState& rs);
// IDECAY = 1: the decay coefficients lambda, lambda2 of every segment.
void input4(RunState& rs);
// ISORB = 1: the sorption parameters lamhat, lamhat2, kd, rholam, csback.
void input5(RunState& rs);
// Print locations: NPRINT, IOPT and the locations, placed on the grid (weights).
void input6(RunState& rs);
// After inputq: the upstream boundary conditions IBOUND, NBOUND, ustime, usbc,
// and usconc, uscurrent (with IBOUND 2 the fluxes divided by QSTART).
void input7(RunState& rs);

// The first segment of reach j, where the values read for the reach are stored.
inline int first_segment(const RunState& rs, int j) { return rs.endseg[j - 1] + 1; }
// Gives the other segments of reach j the value at its first segment, in each array.
void fill_reach(const RunState& rs, int j, std::initializer_list<View1<double>> arrays);

// Segment-centre distances into rs.dist.
void distance(RunState& rs);
// The first i from 1 with dist(i) <= x <= dist(i+1), for x between the first
// and the last segment centre; the search stops at the last pair of centres,
// so it stays on the grid.
int centre_pair(const Array1<double>& dist, int NSEG, double x);
// Places the requested print locations reqloc[0..NPRINT-1] (locations 1..NPRINT)
// on the grid (prtseg, prtwt, prtloc); computes dist first; may move entries
// of reqloc to dist(1) with a warning in echo.out.
void weights(RunState& rs, double* reqloc);
