#pragma once
#include <string>
#include <string_view>

#include "runstate.hpp"

// Fills the unit table (handle numbers by slot) for tavo (fit = false) or
// tavofit (fit = true).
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

// Creates echo.out in the current directory and writes its header.
void header(RunState& rs, std::string_view title);

// Local date and time in 24 characters, "Sun Dec 20 04:48:05 2026".
std::string datetime24();

// tavo: opens control.inp and the parameter and flow files named in it.
void openfile(RunState& rs);

// Closes the files of the run that are still open at its end.
void closef(RunState& rs);
