#pragma once
#include <stdexcept>
#include <string>
#include <functional>
#include <string_view>
#include <vector>

struct RunState;
class OutStream;

// Thrown after a fatal input report has been written to the console and to
// echo.out; main catches it and ends the run with exit status 1, so that
// scripts can tell a rejected input from a normal end (status 0).
struct FatalInputStop {};

// Any other stop that is not a normal end (an output file that cannot be
// created, ...). what() is the whole report; main writes it to the console
// and echo.out and ends with exit status 2.
class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A request to stop (SIGINT, SIGTERM, stop.hpp) met where the run can end
// with its files whole: the signal and where the run was, for the message.
struct RunStopped {
    int signal;
    std::string where;
};

// A write or close of `file` that failed: the report naming the file and the
// system's reason.
RunError write_failure(const OutStream& file);

// Writes what is buffered for `file`; throws write_failure when a write of
// it has failed. Nothing for a file that is not open.
void check_written(OutStream& file);

// Runs `phases` (a program's run, ending with closef) and ends the run
// whatever happens in it, returning the exit status: 0 after a normal end;
// 1 after a fatal input report; 2 after a read error, a run error, a failed
// write or any other failure, reported on the console and in echo.out (unless
// echo.out is the file that failed); 128 + the signal number after a stop
// (RunStopped), reported on standard error and in echo.out. Every file is
// closed, with a check: after a stop every output file of the run (the
// echo, the run's solute and sorbed files and `extra`) ends with a line
// saying so, and after a failure the solute and sorbed files of the run do.
// No exception leaves it.
int run_to_end(RunState& rs, const char* program, const std::vector<OutStream*>& extra,
               const std::function<void()>& phases);

// The counts that have a limit, as the codes of error.
enum class CountCode {
    Reaches = 1,         // MAXREACH
    Segments,            // MAXSEG
    PrintLocations,      // MAXPRINT
    Solutes,             // MAXSOLUTE
    BoundaryConditions,  // MAXBOUND
    FlowLocations,       // MAXFLOWLOC
};
// The values and orderings of values that are checked, as the codes of error2.
enum class ValueCode {
    StorageArea = 1,    // one value: the area
    PrintLocation,      // the location and the end of the stream
    FlowLocationOrder,  // locations J-1 and J
    FirstFlowLocation,  // the first location and XSTART
    LastFlowLocation,   // the last location and the end of the stream
    LastBoundaryTime,   // the time of the last condition and TFINAL
};
// The options that have an allowed set, as the codes of error3.
enum class OptionCode { PrintOption = 1, Interpolation, BoundaryCondition, Decay, Sorption };

// A count above its limit.
[[noreturn]] void error(RunState& rs, CountCode code, int specified, int maximum);
// A value that cannot be used, in a report of one value (StorageArea).
[[noreturn]] void error2(RunState& rs, ValueCode code, double value);
// A value or an ordering of values that cannot be used, in a report of two values.
[[noreturn]] void error2(RunState& rs, ValueCode code, double first, double second);
// An option code outside its allowed set.
[[noreturn]] void error3(RunState& rs, OptionCode code, int value);

// A fatal input report for a fault that has none of the numbered reports:
// `message` (whole lines, each ended by '\n') to the console and to
// echo.out, then the notice as error and error3 write it, then FatalInputStop.
[[noreturn]] void fatal_input(RunState& rs, std::string_view message);
