#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

struct RunState;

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
