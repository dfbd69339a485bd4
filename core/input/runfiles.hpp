#pragma once
#include <string>
#include <string_view>

#include "runstate.hpp"

// First of a run: the unit table is tavo's (fit = false) or tavofit's
// (fit = true).
void ldainit(RunState& rs, bool fit = false);

// Next line of `file` whose first character is not '#', padded with blanks
// or cut to exactly 500 columns while it is read (bounded memory); CRs just
// before the LF are dropped. At end of file throws
// fortio::ReadError::end_of_file; a read that fails (an I/O error), or a
// line that runs past 1 MiB without a line end, throws ReadError::unreadable.
void getline(InputFile& file, std::string& line);

// Opens the existing file `name` (trailing blanks are not part of it) for
// reading, or writes the missing-file report with `name` in its 40-column
// field, to the console and echo.out, and throws FatalInputStop. A file that
// is echo.out itself is refused on the console only, echo.out left as it was.
void openin(RunState& rs, InputFile& file, std::string_view name);

// After ldainit: opens echo.out (units.echo) in the current directory and
// writes its header, `title` and the date. echo.out is locked for the run
// (flock, released by the system when the process ends, also on a crash);
// when another run holds it, the run stops with a RunError naming the
// directory, and nothing is read or written. The echo is held in memory,
// the earlier echo.out left as it was, until replace_echo.
void header(RunState& rs, std::string_view title);

// Once the input files are open and none of them is echo.out: echo.out is
// truncated and receives what the run has echoed so far; from then on the
// echo goes straight to it. A run that stops before (a missing input file)
// replaces echo.out with its report when it ends.
void replace_echo(RunState& rs);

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
