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

// A count above its limit (codes 1..6).
[[noreturn]] void error(RunState& rs, int code, int specified, int maximum);
// A value or an ordering of values that cannot be used (codes 1..6).
[[noreturn]] void error2(RunState& rs, int code, double first, double second);
// An option code outside its allowed set (codes 1..5).
[[noreturn]] void error3(RunState& rs, int code, int value);

// A fatal input report of our own, for cases the standard catalogue does not
// cover: `message` (whole lines, each ended by '\n') to the console and to
// echo.out, then the notice as error and error3 write it, then FatalInputStop.
[[noreturn]] void fatal_input(RunState& rs, std::string_view message);
