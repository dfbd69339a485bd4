#pragma once
#include <cmath>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "runstate.hpp"

// --check: whether the grid and the time step of a study resolve it, from
// its inputs alone, before anything is run.
namespace check {

// Thresholds of the warnings; docs/resolution.md gives the reasons.
inline constexpr double MAX_COURANT = 1.0;
inline constexpr double MAX_PECLET = 2.0;
inline constexpr double MIN_DAMKOHLER = 0.1;
inline constexpr double MAX_DAMKOHLER = 10.0;

// The storage-exchange Damkohler number DaI of segments first..last: the
// exchange rate alpha (1 + area/area2) times the time the water takes
// through the segment, deltax / |q/area|, summed over the segments. `area2`
// and `alpha`, when not NaN, stand in for every segment's own (the corners
// of a fit's limits); an area2 at or below zero makes it infinite.
double damkohler(const RunState& rs, int first, int last, double area2 = NAN, double alpha = NAN);

// A run or a fit above this many segment-steps (segments x time steps) is
// told on standard error when it starts: it may take hours.
inline constexpr double MAX_WORK = 1e10;

// Segments x time steps of a dynamic run from TSTART (the segments alone for a
// steady-state run).
long double work(const RunState& rs);

// After the set-up of the model: the values a user may not have meant, as
// warnings in rs.warnings: upstream conditions or flow sets that begin after
// the end of the run, a boundary that never leaves its initial value under
// steady flow, negative decay coefficients (production, with the growth over
// the run), and a run of more than MAX_WORK segment-steps.
void doubts(RunState& rs);

struct Options {
    // Warn on storage-exchange Damkohler numbers far from 1: they matter
    // only when the storage parameters are fitted.
    bool damkohler = false;
    // The clock at the end of the run's last step [hr], for the flow sets
    // the run reads; TFINAL when not given.
    double (*run_end)(const RunState&) = nullptr;
};

// The numbers of one reach, the worst over its segments and the flow sets
// of the run.
struct Reach {
    int reach = 0;
    int segments = 0;
    double deltax = 0;     // segment length [L]
    double velocity = 0;   // largest |q/area| [L/s]
    double courant = 0;    // largest velocity * time step / deltax; 0 for a steady-state run
    double peclet = 0;     // largest velocity * deltax / dispersion
    double damkohler = 0;  // damkohler() of the reach, for the flow set that takes it farthest
                           // from 1
};

// One row per reach of the grid, zeroed.
std::vector<Reach> reaches(const Grid& grid);

// Takes the flow now on the segments into the rows.
void account(const RunState& rs, std::vector<Reach>& rows);

// The resolution warnings of the rows, each text whole lines without "WARNING: ".
std::vector<std::string> warning_lines(const Schedule& schedule, const std::vector<Reach>& rows,
                                       const Options& options);

// The table and the warnings, with the time step of the schedule, then the
// warnings of `doubts` (the run's other warnings) when given, and the count
// line; returns the number of resolution warnings.
int write_table(std::ostream& out, const Schedule& schedule, const std::vector<Reach>& rows,
                const Options& options, const Warnings* doubts = nullptr);

// Each warning's full text, after "WARNING: ".
void write_warnings(std::ostream& out, const Warnings& warnings);

// What a program's reading of its inputs found beyond the run state: whether
// storage parameters are fitted (the Damkohler warning) and the lines of a
// fit's span and work for the header.
struct Findings {
    bool damkohler = false;
    std::string span;
};
using Reader = void (*)(RunState&, Findings&);

// The rows of a run, after its set-up: the flow now on the segments and the
// flow sets the run will read (from a second reading of the flow file; the
// run's state is left as it was).
std::vector<Reach> resolution(RunState& rs, const Options& options);

// After a run's set-up: one warning in rs.warnings when the grid draws
// resolution warnings, its brief form naming the worst numbers and
// "see `program` --check".
void resolution_warning(RunState& rs, const Options& options, std::string_view program);

// Writes on `err` the brief form of the warnings from number `told` on, each
// as one line "`program`: warning: ...", and moves `told` past them.
void tell(std::ostream& err, std::string_view program, const Warnings& warnings, std::size_t& told);

// Reads the inputs with `read_inputs` (the program's set-up up to the
// coefficients, without echo.out and without output files), reads the later
// flow sets the run would read, and writes the table to `out`. Input
// errors are written to `out` as a run writes them to the console, with a
// closing line in place of the notice. Returns the exit status: 0 (also with
// warnings), 1 after an input error, 2 after an unreadable field, a file that
// ends early or any other stop.
int run(RunState& rs, Reader read_inputs, const Options& options, std::ostream& out);

}  // namespace check
