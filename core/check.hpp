#pragma once
#include <iosfwd>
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
    double damkohler = 0;  // sum over the segments of alpha (1 + area/area2) deltax / velocity,
                           // for the flow set that takes it farthest from 1
};

// One row per reach of the grid, zeroed.
std::vector<Reach> reaches(const Grid& grid);

// Takes the flow now on the segments into the rows.
void account(const RunState& rs, std::vector<Reach>& rows);

// The table and the warnings, with the time step of the schedule; returns
// the number of warnings.
int write_table(std::ostream& out, const Schedule& schedule, const std::vector<Reach>& rows,
                const Options& options);

// Reads the inputs with `read_inputs` (the program's set-up up to the
// coefficients, without echo.out and without output files), reads the later
// flow sets the run would read, and writes the table to `out`. Input
// errors are written to `out` as a run writes them to the console, with a
// closing line in place of the notice. Returns the exit status: 0 (also with
// warnings), 1 after an input error, 2 after an unreadable field, a file that
// ends early or any other stop.
int run(RunState& rs, void (*read_inputs)(RunState&), const Options& options, std::ostream& out);

}  // namespace check
