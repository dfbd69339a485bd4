/*
 * Turns the ways a run can fail into text on the console and in echo.out, and into an exit status.
 * The input reporters pick a layout by code, write the filled message to both places, put a short
 * notice on the console and throw FatalInputStop. Other failures travel as exceptions that carry
 * their own text. run_to_end catches both kinds around the phases of a run, marks unfinished
 * output files, closes them and prints what has not been printed yet. echo.out is closed last,
 * because it still receives the report of the other files.
 */
#include "reports.hpp"

#include <iostream>
#include <new>
#include <stdexcept>

#include "fortio/read.hpp"
#include "fortio/write.hpp"
#include "output/outfile.hpp"
#include "runstate.hpp"
#include "stop.hpp"

namespace {

using fortio::Layout;

// The notice that error and error3 write in free form: one blank, then the text.
constexpr std::string_view NOTICE = "  **** Fatal Input Error, See file echo.out ****";

// The layout of `code` among the layouts of `reporter`, numbered from 1.
template <std::size_t N>
const Layout& by_code(const Layout* const (&layouts)[N], int code, const char* reporter) {
    // N is taken from the array, so the range follows the number of layouts: with six of them,
    // code 2 gives layouts[1], and 0 or 7 throws. That logic_error means a wrong call, not wrong
    // input, and run_to_end reports it with status 2.
    if (code < 1 || code > static_cast<int>(N))
        throw std::logic_error(std::string(reporter) + ": no report of code " + std::to_string(code));
    return *layouts[code - 1];
}

// A count above its limit, by code.
const Layout& error_layout(CountCode count) {
    // Each layout of this function has two number fields, filled in the order specified, maximum.
    // All are built at the first call, whichever code is asked for.
    static const Layout code1(
        "(//,2X,'Error: The number of reaches specified exceeds the maximum.',//,2X,'Decrease "
        "the number of reaches or increase the maximum.',/,2X,'To increase the allowable number "
        "of reaches, change MAXREACH',/,2X,'and recompile.',//,10X,'Number of Reaches Specified "
        "      : ',I5,/,10X,'Maximum number allowed (MAXREACH) : ',I5,//)");
    static const Layout code2(
        "(//,2X,'Error: The total number of segments exceeds the maximum.',//,2X,'Decrease the "
        "number of segments or increase the maximum.  To',/,2X,'increase the allowable number of "
        "segments, change MAXSEG ','and recompile.',//,10X,'Number of Segments Specified    : "
        "',I5,/,10X,'Maximum number allowed (MAXSEG) : ',I5,//)");
    static const Layout code3(
        "(//,2X,'Error: The number of print locations specified exceeds the ','maximum.',//,2X,"
        "'Decrease the number of print locations or increase the maximum',/,2X,'To increase the "
        "allowable number of print locations, change',/,2X,'MAXPRINT and recompile.',//,10X,"
        "'Number of Print Locations Specified : ',I5,/,10X,'Maximum number allowed (MAXPRINT)   "
        ": ',I5,//)");
    static const Layout code4(
        "(//,2X,'Error: The number of solutes specified exceeds the ','maximum.',//,2X,'Decrease "
        "the number of solutes or increase the maximum.',/,2X,'To increase the allowable number "
        "of solutes, change',/,2X,'MAXSOLUTE and recompile.',//,10X,'Number of Solutes "
        "Specified        : ',I5,/,10X,'Maximum number allowed (MAXSOLUTE) : ',I5,//)");
    static const Layout code5(
        "(//,2X,'Error: The number of upstream boundary conditions specified',/,9X,'exceeds the "
        "maximum.',//,2X,'Decrease the number of boundary conditions or increase the',/,2X,"
        "'maximum.  To increase the allowable number of conditions,',/,2X,'change MAXBOUND and "
        "recompile.',//,10X,'Number of Conditions Specified  : ',I5,/,10X,'Maximum number "
        "allowed (MAXBOUND) : ',I5,//)");
    static const Layout code6(
        "(//,2X,'Error: The number of flow locations specified exceeds the ','maximum.',//,2X,"
        "'Decrease the number of flow locations or increase the maximum.',/,2X,'To increase the "
        "allowable number of flow locations, change',/,2X,'MAXFLOWLOC and recompile.',//,10X,"
        "'Number of Flow Locations Specified  : ',I5,/,10X,'Maximum number allowed (MAXFLOWLOC) "
        ": ',I5,//)");
    // The position in this array is the code, so its order must match the values of CountCode; a
    // new layout goes at the end, with the next number.
    static const Layout* const layouts[] = {&code1, &code2, &code3, &code4, &code5, &code6};
    return by_code(layouts, static_cast<int>(count), "error");
}

// A value or an ordering of values that cannot be used, by code.
const Layout& error2_layout(ValueCode value) {
    // The one layout here with a single number field. The two forms of error2 rely on this:
    // StorageArea goes with one value, the other codes with two.
    static const Layout code1(
        "(//,2X,'Error: The storage area specified must be greater than zero.',//,2X,'Storage "
        "Area Specified: ',1PE16.8,//)");
    // Values fill the fields in the order the caller gives them: here the print location, then the
    // end of the stream.
    static const Layout code2(
        "(//,2X,'Error:',//,2X,'The print location specified exceeds the length of the "
        "stream.',//,2X,'Print Location Specified  : ',1PE16.8,/,2X,'End of Stream             "
        ": ',1PE16.8,//)");
    // The earlier location comes first: for locations 500 and 400 in that order, the call passes
    // 500, then 400.
    static const Layout code3(
        "(//,2X,'Error:',//,2X,'The flow locations must be entered in ascending order.',//,2X,"
        "'Flow Location J-1 {FLOWLOC(J-1)}  : ',1PE16.8,/,2X,'Flow Location J   {FLOWLOC(J)}    "
        ": ',1PE16.8,//)");
    static const Layout code4(
        "(//,2X,'Error:',//,2X,'The first flow location must be equal to the distance at',/,2X,"
        "'the upstream boundary.',//,2X,'First Flow Location {FLOWLOC(1)}            : ',"
        "1PE16.8,/,2X,'Distance at the Upstream Boundary {XSTART}  : ',1PE16.8,//)");
    static const Layout code5(
        "(//,2X,'Error:',//,2X,'The last flow location must be at (or below) the ','downstream "
        "boundary.',//,2X,'Last Flow Location {FLOWLOC()}       : ',1PE16.8,/,2X,'Distance at "
        "the Downstream Boundary  : ',1PE16.8,//)");
    static const Layout code6(
        "(//,2X,'Error:',//,2X,'For IBOUND=3, the time of the last boundary condition ',/,2X,"
        "'must be greater than or equal to the simulation end time.',//,2X,'Time of Last "
        "Boundary Condition {USTIME(NBOUND)} : ',1PE16.8,/,2X,'Simulation End Time {TFINAL}      "
        "               : ',1PE16.8,//)");
    // The order must match the values of ValueCode.
    static const Layout* const layouts[] = {&code1, &code2, &code3, &code4, &code5, &code6};
    return by_code(layouts, static_cast<int>(value), "error2");
}

// An option code outside its allowed set, by code.
const Layout& error3_layout(OptionCode option) {
    // The allowed values are written into these texts, not passed in, so a change to the set an
    // option accepts needs a change here as well.
    static const Layout code1(
        "(//,2X,'Error: The Print Option must equal 1 or 2.',//,2X,'Print Option specified "
        "(PRTOPT) : ',I5,//)");
    static const Layout code2(
        "(//,2X,'Error: The Interpolation Option must equal 0 or 1.',//,2X,'Interpolation "
        "Option specified (IOPT) : ',I5,//)");
    static const Layout code3(
        "(//,2X,'Error: The Boundary Condition Option must equal 1,',' 2 or 3.',//,2X,'Boundary "
        "Condition Option specified ','(IBOUND) : ',I5,//)");
    static const Layout code4(
        "(//,2X,'Error: The Decay Option must equal 0 or 1.',//,2X,'Decay Option specified "
        "(IDECAY) : ',I5,//)");
    static const Layout code5(
        "(//,2X,'Error: The Sorption Option must equal 0 or 1.',//,2X,'Sorption Option "
        "specified (ISORB) : ',I5,//)");
    // The order must match the values of OptionCode.
    static const Layout* const layouts[] = {&code1, &code2, &code3, &code4, &code5};
    return by_code(layouts, static_cast<int>(option), "error3");
}

// The message to the console and to echo.out, in that order.
void write_message(RunState& rs, std::string_view message) {
    *rs.console << message;
    // Flushed at once, so that echo.out holds the message before the notice sends the user to it.
    // The console is flushed after the notice.
    rs.units.echo << message << std::flush;
}

// The notice of error and error3, in free form.
[[noreturn]] void stop_free_notice(RunState& rs) {
    *rs.console << ' ' << NOTICE << '\n' << std::flush;
    // The exception carries no text, since the message is already out; run_to_end gives it status
    // 1 and an empty report.
    throw FatalInputStop{};
}

// The message of error2, then its notice, which has a layout of its own.
[[noreturn]] void stop_error2(RunState& rs, std::string_view message) {
    // This notice starts after two blanks and is followed by blank lines, while the free form
    // starts after three and ends its line, so the two cannot share one text.
    static const Layout notice("(2X,'**** Fatal Input Error, See file echo.out ****',//)");
    write_message(rs, message);
    // Goes to the console alone: echo.out is the file it points to.
    fortio::write(*rs.console, notice);
    *rs.console << std::flush;
    throw FatalInputStop{};
}

}  // namespace

// Reports and throws without comparing the two counts; the caller has found that the limit is
// exceeded.
void error(RunState& rs, CountCode code, int specified, int maximum) {
    write_message(rs, fortio::format(error_layout(code), specified, maximum));
    stop_free_notice(rs);
}

// The form for a single value. The code is checked before anything is written, so a wrong call
// leaves no half report.
void error2(RunState& rs, ValueCode code, double value) {
    // A report of two values would stop after its first.
    if (code != ValueCode::StorageArea)
        throw std::logic_error("error2: the report of code " +
                               std::to_string(static_cast<int>(code)) + " takes two values");
    stop_error2(rs, fortio::format(error2_layout(code), value));
}

// The form for two values, in the order in which the layout names them.
void error2(RunState& rs, ValueCode code, double first, double second) {
    // A second value would start the layout of the storage area again.
    if (code == ValueCode::StorageArea)
        throw std::logic_error("error2: the report of code 1 takes one value");
    stop_error2(rs, fortio::format(error2_layout(code), first, second));
}

void error3(RunState& rs, OptionCode code, int value) {
    write_message(rs, fortio::format(error3_layout(code), value));
    stop_free_notice(rs);
}

// For messages composed elsewhere, such as a refusal from openfile2. The text is written as it
// stands, so it must bring its own line breaks.
void fatal_input(RunState& rs, std::string_view message) {
    write_message(rs, message);
    stop_free_notice(rs);
}

// Returns the error instead of throwing it, so that close_all can take its text and go on closing,
// while other callers throw it.
RunError write_failure(const OutStream& file) {
    return RunError("\n\n  Error: The output file could not be written completely.\n\n"
                    "  Output File: " + file.name() + "\n  Reason     : " + file.reason() + "\n\n");
}

// Output may wait in a buffer, so a full disk may show only at the flush; testing the error state
// alone could miss it.
void check_written(OutStream& file) {
    if (!file.flush_checked()) throw write_failure(file);
}

namespace {

// How a run ended: its exit status, the report for the console (and echo.out)
// and the line that ends the output files that do not hold a whole run.
struct Ending {
    // Status 0 is a whole run; run_to_end leaves the default in place unless an exception arrives.
    int status = 0;
    std::string report;
    std::string marker;
    bool mark_all = false;  // every output file, not only the solute and sorbed files
};

Ending stopped(const RunStopped& s, const char* program) {
    const std::string sig = signal_name(s.signal);
    Ending e;
    // The shell convention for a run ended by a signal: SIGINT (2) gives 130, SIGTERM (15) gives
    // 143.
    e.status = 128 + s.signal;
    e.report = "\n\n  Run stopped: " + std::string(program) + " received " + sig + " " + s.where +
               ".\n\n  The files hold what the run had finished; each output file it was\n"
               "  writing ends with a line that begins \"# INCOMPLETE\".\n\n";
    e.marker = "# INCOMPLETE: " + std::string(program) + " was stopped by " + sig + " " + s.where +
               "; this file ends here.";
    // Besides marking the other files, this sends the report to standard error in run_to_end.
    e.mark_all = true;
    return e;
}

// mark_all stays false, so only the solute and sorbed files get the marker. The report may be
// empty when the message has already been written.
Ending failed(int status, std::string report, const char* program) {
    Ending e;
    e.status = status;
    e.report = std::move(report);
    e.marker = "# INCOMPLETE: " + std::string(program) +
               " stopped with an error (see echo.out); this file ends here.";
    return e;
}

// The ending of the exception in flight.
Ending ending_of_current(const char* program) {
    // Throws the current exception again to sort it by type, so it must be called from within a
    // catch block; with no exception in flight the program would terminate. The handlers are tried
    // from the top, so std::exception has to come after the types derived from it, such as
    // bad_alloc.
    try {
        throw;
    } catch (const FatalInputStop&) {
        // Status 1 is kept for input errors reported before the throw; the failures below that are
        // not signals give 2.
        return failed(1, "", program);
    } catch (const fortio::ReadError& e) {
        return failed(2, e.report(), program);
    } catch (const RunError& e) {
        return failed(2, e.what(), program);
    } catch (const RunStopped& s) {
        return stopped(s, program);
    } catch (const std::bad_alloc&) {
        return failed(2, "\n\n  Error: The run needs more memory than the machine can give.\n\n",
                      program);
    } catch (const std::exception& e) {
        return failed(2, "\n\n  Error: The run stopped: " + std::string(e.what()) + "\n\n", program);
    } catch (...) {
        return failed(2, "\n\n  Error: The run stopped for an unknown reason.\n\n", program);
    }
}

// Closes `files`; the report of the first that fails, else an empty text.
std::string close_all(const std::vector<OutStream*>& files) {
    // A failure does not end the loop: the remaining files are still closed, and later failures
    // are left out of the report.
    std::string report;
    for (OutStream* f : files) {
        // A file that failed before has been reported where it failed.
        const bool failed_before = f->error() != 0;
        // The order of the tests matters: close is called before the earlier failure is looked at,
        // so a file that failed before is closed as well, just not reported again.
        if (f->is_open() && !f->close() && !failed_before && report.empty())
            report = write_failure(*f).what();
    }
    return report;
}

}  // namespace

// Runs `phases` and returns the exit status of the program. Exceptions from the phases end here,
// so the caller needs no handler for them. The streams in `extra` must outlive the call.
int run_to_end(RunState& rs, const char* program, const std::vector<OutStream*>& extra,
               const std::function<void()>& phases) {
    Units& u = rs.units;
    // The files, taken when they are closed: the run sizes its solute files as it reads.
    const auto solute_files = [&u] {
        std::vector<OutStream*> files;
        for (auto& f : u.out) files.push_back(&f);
        for (auto& f : u.sorbout) files.push_back(&f);
        return files;
    };
    std::vector<OutStream*> others = extra;
    others.push_back(&u.estimates);
    others.push_back(&u.report);
    Ending end;
    try {
        // The closing that follows is inside the same try, so a file that fails only when closed
        // ends the run like any other RunError, with status 2.
        phases();
        // What closef did not close (nothing, after a run of either program).
        if (std::string r = close_all(solute_files()) + close_all(others); !r.empty()) throw RunError(r);
    } catch (...) {
        end = ending_of_current(program);
    }
    if (end.status != 0) {
        // Asked for again, not reused, because pointers taken before the phases could be stale
        // once the run has sized its files.
        const std::vector<OutStream*> solute = solute_files();
        for (OutStream* f : solute)
            if (f->is_open()) *f << end.marker << '\n';
        // The marker has to be written before close_all below, as it goes only to files still
        // open.
        if (end.mark_all)
            for (OutStream* f : others)
                if (f->is_open()) *f << end.marker << '\n';
        // A file that fails now is reported after the report of the end.
        end.report += close_all(solute) + close_all(others);
        // Empty after a fatal input error whose files closed well, so that its message is not
        // followed by a second one.
        if (!end.report.empty()) {
            std::ostream& console = end.mark_all ? std::cerr : *rs.console;
            console << end.report << std::flush;
            // Skipped when echo.out has failed already; that failure is reported by the closing
            // below.
            if (u.echo.is_open() && u.echo.error() == 0) u.echo << end.report;
        }
        // An input error would end with 1, but a non-empty report here means that a file also
        // failed to close, which counts as 2.
        if (end.status == 1 && end.report.size() > 0) end.status = 2;
    }
    // Its own failure can be reported on the console alone.
    if (u.echo.is_open() && !u.echo.close()) {
        *rs.console << write_failure(u.echo).what() << std::flush;
        // Raises 0 or 1 to 2 and leaves a signal status such as 130 as it is.
        if (end.status < 2) end.status = 2;
    }
    return end.status;
}
