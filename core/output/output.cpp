// The solute output files: their opening, the echo tables of the print
// locations and initial conditions, one record per print time, and the
// steady-state profile.
#include "output/output.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "fortio/layout.hpp"
#include "fortio/read.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"
#include "input/runfiles.hpp"
#include "output/outnames.hpp"

namespace {

// The layout holds 70 numbers, and a record with more starts it again on a new line: the time and
// 35 locations under PRTOPT 2 are 1 + 2 * 35 = 71 values, so the last one stands alone on a second
// line.
const fortio::Layout& record_layout() {
    static const fortio::Layout L("(1P70E14.6)");
    return L;
}

// Value of the segment quantity v (one solute's column) at print location g.
double at_print(const Output& places, const double* v, int g) {
    // prtseg counts segments from 1 and v from 0, so v[i - 1] is the segment before the location
    // and v[i] the next one. With i = 3, w = 0.25, v[2] = 10 and v[3] = 14 the result is 10 + 0.25
    // * 4 = 11. Both elements are read even when the weight is 0, so v must hold an element after
    // segment i.
    const int i = places.prtseg(g);
    const double w = places.prtwt(g);
    return v[i - 1] + w * (v[i] - v[i - 1]);
}

// A view, not a copy: v must outlive the write that takes it, and n must not exceed its length.
std::span<const double> first(const Array1<double>& v, int n) {
    return {v.data(), static_cast<std::size_t>(n)};
}

// Shared by echo_names and openfile2, so that a refused run and an accepted one list their names
// under the same heading.
const fortio::Layout& names_heading() {
    static const fortio::Layout L(
        "(//,10X,'Output Files for Solutes',/,10X,24('-'),/,                "
        "10X,'Solute #',12X,'File Name',/,10X,33('-'))");
    return L;
}

const fortio::Layout& sorbed_names_heading() {
    static const fortio::Layout L(
        "(//,10X,'Output Files for Sorbed Concentrations',/,10X,            "
        "24('-'),/,10X,'Solute #',12X,'File Name',/,10X,47('-'))");
    return L;
}

// Takes the name as it was read, from units.outnames40, not the planned name that has lost its
// trailing blanks.
void echo_name(RunState& rs, int j, const std::string& name40) {
    static const fortio::Layout ECHO("(12X,I5,13X,A40)");
    fortio::write(rs.units.echo, ECHO, j, name40);
}

// A name of blanks alone comes out empty, and that is the form in which cannot_create and
// openfile2 recognise a blank name.
std::string without_trailing_blanks(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// The echo of the first `count` of `total` names as the opening writes it,
// with the heading of the sorbed-concentration names when the next name
// would be the first of them and `next_heading` is set.
void echo_names(RunState& rs, const std::vector<std::string>& names40, std::size_t count,
                std::size_t total, bool next_heading) {
    // The names lie in one list, solute files first, then sorbed ones. With NSOLUTE = 2 and four
    // names, k = 0, 1, 2, 3 gives the solute numbers 1, 2, 1, 2, and the second heading comes
    // before k = 2. NSOLUTE must not be 0 when there are names to list, as it divides k.
    const std::size_t nsolute = static_cast<std::size_t>(rs.NSOLUTE);
    fortio::write(rs.units.echo, names_heading());
    for (std::size_t k = 0; k < count; ++k) {
        if (k == nsolute) fortio::write(rs.units.echo, sorbed_names_heading());
        echo_name(rs, static_cast<int>(k % nsolute) + 1, names40[k]);
    }
    // The loop writes the second heading only on reaching a sorbed name. If the control file ends
    // after 3 of 6 names for 3 solutes, the loop stops just short of it, and the heading is added
    // here.
    if (next_heading && count == nsolute && count < total)
        fortio::write(rs.units.echo, sorbed_names_heading());
}

// Why the output file `name` cannot be created, judged before any is
// created: a blank name, a directory, a directory that does not exist (on
// disk: a file in memory can always be made).
std::string cannot_create(const Units& u, const std::string& name) {
    namespace fs = std::filesystem;
    // Tested before the in-memory case, so a blank name is refused there too.
    if (name.empty()) return "(blank name)";
    if (u.in_memory) return {};
    std::error_code ec;
    // The overloads with an error code return false instead of throwing when the path cannot be
    // examined. For the name itself that lets the check go on; for its parent directory, below, it
    // counts as a directory that does not exist. A bare file name has an empty parent and skips
    // that second test.
    if (fs::is_directory(name, ec)) return std::strerror(EISDIR);
    const fs::path parent = fs::path(name).parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec)) return std::strerror(ENOENT);
    return {};
}

// The RunError carries the whole report as its text; run_to_end prints it and ends the run with
// status 2.
[[noreturn]] void cannot(const std::string& name, const std::string& reason) {
    static const fortio::Layout CANNOT(
        "(//,2X,'Error: Output File Cannot Be Created.',//,"
        "2X,'Output File : ',A,/,2X,'Reason      : ',A,//)");
    throw RunError(fortio::format(CANNOT, name.empty() ? "(blank name)" : name, reason));
}

// Creates the output file `name`; a file that cannot be created stops the
// run with a report naming it.
void open_output(const Units& u, OutStream& file, const std::string& name) {
    // Cleared first, so that a value left by an earlier call is not reported as the reason. If
    // creation fails and errno is still 0, the general text is used.
    errno = 0;
    if (name.empty() || !u.create(file, name))
        cannot(name, errno != 0 ? std::strerror(errno) : "cannot be opened for writing");
}

// The values of the record of solute j just written, from the work arrays.
void keep_record(RunState& rs, int j, const Array1<double>& work1, const Array1<double>& work2) {
    // The caller has tested that rs.kept is set. The time is added with solute 1 only, so the
    // solutes of one print time must be written in order from 1. Values are appended solute after
    // solute: 2 solutes at 3 locations add one time and 6 values to main.
    KeptRecords& k = *rs.kept;
    const auto n = static_cast<std::size_t>(rs.NPRINT);
    if (j == 1) k.time.push_back(rs.TIME);
    k.main.insert(k.main.end(), work1.data(), work1.data() + n);
    if (rs.PRTOPT == 2) k.storage.insert(k.storage.end(), work2.data(), work2.data() + n);
    if (rs.ISORB == 1)
        k.sorbed.insert(k.sorbed.end(), rs.work.worksorb.data(), rs.work.worksorb.data() + n);
}

}  // namespace

std::vector<PlannedOutput> readnames2(RunState& rs, bool echo_on_error) {
    static const fortio::Layout NAME("(A40)");
    auto& u = rs.units;
    const std::size_t nsolute = static_cast<std::size_t>(rs.NSOLUTE);
    // One name for each solute, and a second set for the sorbed files: 3 solutes with ISORB = 1
    // need 6 names.
    const std::size_t count = nsolute * (rs.ISORB == 1 ? 2 : 1);
    std::string line;
    // The length of the kept list drives the loop, so a second call finds it full, reads nothing
    // more from the control file and builds the same plan again.
    while (u.outnames40.size() < count) {
        try {
            getline(u.control, line);
        } catch (const fortio::ReadError&) {
            // The names are listed before the error goes on, so echo.out shows how far the reading
            // came.
            if (echo_on_error) echo_names(rs, u.outnames40, u.outnames40.size(), count, true);
            throw;
        }
        fortio::FieldReader fields(line, NAME, u.control.name, u.control.lineno, u.control.kept);
        u.outnames40.emplace_back(fields.text());
    }
    // The plan is built from the kept names without changing them, because echo.out lists them as
    // read.
    std::vector<PlannedOutput> planned;
    for (const std::string& name40 : u.outnames40)
        planned.push_back({without_trailing_blanks(name40), OutputKind::Records, {}});
    return planned;
}

// Only the first bad name is reported, since cannot throws. With `echo`, `outputs` must follow the
// order of units.outnames40, because the index k into one is used as a count of the other.
void refuse_uncreatable(RunState& rs, const std::vector<PlannedOutput>& outputs, bool echo) {
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const std::string reason = cannot_create(rs.units, outputs[k].name);
        if (reason.empty()) continue;
        // The bad name itself is left out of the list: if the third fails, two are shown, and the
        // report names the third.
        if (echo) echo_names(rs, rs.units.outnames40, k, rs.units.outnames40.size(), false);
        cannot(outputs[k].name, reason);
    }
}

void openfile2(RunState& rs) {
    auto& u = rs.units;
    const std::size_t nsolute = static_cast<std::size_t>(rs.NSOLUTE);
    // Must be taken before readnames2 runs, which fills the list and would make the names look
    // checked already.
    const bool checked = !u.outnames40.empty();

    // Every name is read and checked before any file is created, so that a
    // refused run leaves every file as it was.
    const std::vector<PlannedOutput> planned = readnames2(rs, true);
    const std::size_t count = planned.size();
    if (!checked) {
        // Grows as names pass, so that each name is compared with those before it and two solutes
        // cannot be given the same file.
        std::vector<PlannedOutput> earlier;
        for (std::size_t k = 0; k < count; ++k) {
            if (planned[k].name.empty()) continue;  // reported below
            const std::string why = refusal(rs, planned[k], earlier);
            if (!why.empty()) {
                // Here the refused name is listed too, hence k + 1; fatal_input then throws, and
                // no file has been created yet.
                echo_names(rs, u.outnames40, k + 1, count, false);
                fatal_input(rs, why);
            }
            earlier.push_back(planned[k]);
        }
        refuse_uncreatable(rs, planned, true);
    }

    fortio::write(u.echo, names_heading());
    for (std::size_t k = 0; k < count; ++k) {
        const int j = static_cast<int>(k % nsolute) + 1;
        if (k == nsolute) fortio::write(u.echo, sorbed_names_heading());
        const bool sorbed = k >= nsolute;
        // Creation can still fail after the checks, for example for want of permission. The name
        // is echoed after its file is open, so the list then ends with the last file that was
        // created.
        open_output(u, sorbed ? u.sorbout[j - 1] : u.out[j - 1], planned[k].name);
        (sorbed ? u.sorbname : u.outname)[j - 1] = planned[k].name;
        echo_name(rs, j, u.outnames40[k]);
    }
}

// With several failures the first in this order is reported: each solute file, then its sorbed
// file, and echo.out last.
void check_outputs_written(RunState& rs) {
    Units& u = rs.units;
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        if (u.out[j - 1].error() != 0) throw write_failure(u.out[j - 1]);
        if (rs.ISORB == 1 && u.sorbout[j - 1].error() != 0) throw write_failure(u.sorbout[j - 1]);
    }
    if (u.echo.error() != 0) throw write_failure(u.echo);
}

void outinit(RunState& rs) {
    static const fortio::Layout HEAD(
        "(//,10X,'Initial Conditions at the Print Locations',/,10X,         "
        "41('-'),//,10X,'Location  Prev.    Inter.         Flow',   "
        "/,10X,'[L]       Seg.     Weight        [L^3/sec]',/,10X,46('-'))");
    static const fortio::Layout LOC("(10X,F9.2,1X,I5,2(3X,1PE12.6))");
    static const fortio::Layout HEADSOL(
        "(//,10X,'Initial Conditions, Solute #',I3,/,10X,32('-'),/,  "
        "30X,'Concentration',/,10X,'Location        Channel       Storage',/,"
        "10X,'[L]            [mass/L^3]    [mass/L^3]',/,10X,41('-'))");
    static const fortio::Layout CONC("(10X,F9.2,7X,1P,E9.3,5X,E9.3)");
    auto& echo = rs.units.echo;

    // Flow is interpolated with the same segment and weight as the concentrations, so the table
    // shows the values that the records will be based on.
    fortio::write(echo, HEAD);
    for (int g = 1; g <= rs.NPRINT; ++g)
        fortio::write(echo, LOC, rs.prtloc(g), rs.prtseg(g), rs.prtwt(g),
                      at_print(rs, rs.q.data(), g));
    // A steady-state run leaves before output is called, so its files hold no record of time, only
    // the profile that outputss writes.
    if (rs.RUNTYPE == RunType::SteadyState) return;

    auto& work1 = rs.work.work1;
    auto& work2 = rs.work.work2;
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        fortio::write(echo, HEADSOL, j);
        // Must come before the table: it fills the work arrays the table reads, besides writing
        // the first record of the files. With PRTOPT 1 it leaves work2 untouched, so the loop
        // below does not print it.
        output(rs, j, work1, work2);
        for (int g = 1; g <= rs.NPRINT; ++g) {
            if (rs.PRTOPT == 1)
                fortio::write(echo, CONC, rs.prtloc(g), work1(g));
            else
                fortio::write(echo, CONC, rs.prtloc(g), work1(g), work2(g));
        }
    }
}

void output(RunState& rs, int j, Array1<double>& work1, Array1<double>& work2) {
    const auto& L = record_layout();
    const int n = rs.NPRINT;
    const double* conc = rs.conc.column(j);
    for (int g = 1; g <= n; ++g) work1(g) = at_print(rs, conc, g);
    auto& out = rs.units.out[j - 1];
    if (rs.PRTOPT == 1) {
        // With 3 print locations this record has 4 numbers; the PRTOPT 2 record below has 7, all
        // main-channel values before all storage values.
        fortio::write(out, L, rs.TIME, first(work1, n));
    } else {
        const double* conc2 = rs.conc2.column(j);
        for (int g = 1; g <= n; ++g) work2(g) = at_print(rs, conc2, g);
        fortio::write(out, L, rs.TIME, first(work1, n), first(work2, n));
    }
    if (rs.ISORB == 1) {
        // An array of its own, so that work1 keeps the main-channel values.
        auto& worksorb = rs.work.worksorb;
        const double* sorb = rs.sorb.column(j);
        for (int g = 1; g <= n; ++g) worksorb(g) = at_print(rs, sorb, g);
        fortio::write(rs.units.sorbout[j - 1], L, rs.TIME, first(worksorb, n));
    }
    // Last, because it copies the work arrays filled above; nothing is kept when rs.kept is null.
    if (rs.kept) keep_record(rs, j, work1, work2);
}

// Each record starts with a distance where those of output start with the time, and the values are
// those of the segments themselves, not interpolated. With PRTOPT 2 a record has three numbers.
void outputss(RunState& rs) {
    const auto& L = record_layout();
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        auto& out = rs.units.out[j - 1];
        for (int i = 1; i <= rs.NSEG; ++i) {
            if (rs.PRTOPT == 1)
                fortio::write(out, L, rs.dist(i), rs.conc(i, j));
            else
                fortio::write(out, L, rs.dist(i), rs.conc(i, j), rs.conc2(i, j));
        }
        if (rs.ISORB == 1) {
            auto& sorbout = rs.units.sorbout[j - 1];
            for (int i = 1; i <= rs.NSEG; ++i) fortio::write(sorbout, L, rs.dist(i), rs.sorb(i, j));
        }
    }
}
