#pragma once
// Before any output file is created: whether the names a run will write may
// be written, so that no run replaces a file it should not.
#include <string>
#include <vector>

#include "runstate.hpp"

// What an output file holds, for the test of an existing file of its name.
enum class OutputKind {
    Records,    // solute and sorbed-concentration files: records of (1P70E14.6)
    Estimates,  // parameter estimates file
    Report,     // engine report file
    Csv,        // fit summary and its residuals: a header row
};

struct PlannedOutput {
    std::string name;    // as given, without trailing blanks; never empty
    OutputKind kind;
    std::string header;  // Csv: the header row the file begins with (empty: any that begins "reach,")
};

// The first refusal of `out`, as a fatal input report, or an empty text:
//  - it leads to an input file of the run, to echo.out or to one of
//    `earlier` (the same file by another name, link or path counts);
//  - it names an existing regular file that is not empty and does not begin
//    as the file `out` would (a file of another program's study: tavo run
//    where tavofit's control.inp names the observed data third).
// A device (/dev/null) may be named: it holds nothing to lose.
std::string refusal(const RunState& rs, const PlannedOutput& out,
                    const std::vector<PlannedOutput>& earlier);

// Refuses the run (fatal_input) at the first output of `outputs` that has a refusal.
void check_outputs(RunState& rs, const std::vector<PlannedOutput>& outputs);

// Whether `line` is a record of an output file: 14-column numbers of the
// layout (1P70E14.6), Infinity, NaN or asterisks, at most 70 of them.
bool is_record(const std::string& line);
