#pragma once
#include <string>
#include <string_view>

#include "runstate.hpp"

// First of a run: fills the unit table (units.handle, handle numbers by slot)
// for tavo (fit = false) or tavofit (fit = true).
void ldainit(RunState& rs, bool fit = false);

// Next line of `file` whose first character is not '#', padded with blanks
// or cut to exactly 500 columns while it is read (bounded memory); CRs just
// before the LF are dropped. At end of
// file throws fortio::ReadError::end_of_file.
void getline(InputFile& file, std::string& line);

// Opens the existing file `name` (trailing blanks are not part of it) for
// reading, or writes the missing-file report with `name` in its 40-column
// field, to the console and echo.out, and throws FatalInputStop.
void openin(RunState& rs, InputFile& file, std::string_view name);

// After ldainit: creates echo.out (units.echo) in the current directory and
// writes its header, `title` and the date.
void header(RunState& rs, std::string_view title);

// Local date and time in 24 characters, "Sun Dec 20 04:48:05 2026".
std::string datetime24();

// tavo, first step of readinputs: opens control.inp and the parameter and
// flow files named in it (units.control, units.param, units.flow), echoing
// their names.
void openfile(RunState& rs);

// Last of a run: closes the files of the run that are still open (the flow
// file, echo.out, the output files; tavofit's control file), reporting an
// output file that could not be written.
void closef(RunState& rs);
