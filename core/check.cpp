/*
 * Judges whether a run's segments, time step and inputs are likely to give a sound answer, and
 * reports that as a table or as warnings. reaches() makes one row per reach, account() merges the
 * flow now on the segments into the rows, keeping the worst values, and warning_lines() turns the
 * rows into advice. Two paths lead there: run() reads the inputs itself and uses up the flow file,
 * while resolution() serves a run that goes on afterwards, so it scans later flow sets from a
 * second stream and puts the state back. Doubts about the inputs themselves collect in
 * rs.warnings, which tell() and write_warnings() print.
 */
#include "check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include "fortio/read.hpp"
#include "reports.hpp"
#include "input/flow.hpp"
#include "timeloop.hpp"

namespace check {

namespace {

// Stands for a number that cannot be computed or has no bound. It fails every `<= limit` test
// below, so such a reach gets a warning.
constexpr double INF = std::numeric_limits<double>::infinity();

bool steady_state(const Schedule& schedule) { return schedule.RUNTYPE == RunType::SteadyState; }

// printf into a std::string, for the few lines of the table.
template <class... A>
std::string line(const char* format, A... args) {
    // snprintf cuts a longer text at 255 characters without notice, so long messages are joined
    // from several calls.
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// How far a Damkohler number lies from 1, on a log scale.
double distance_from_one(double da) { return std::isfinite(da) && da > 0 ? std::fabs(std::log10(da)) : INF; }

// Reads the flow sets that fall due during the run, taking each into the rows.
// Returns the number of sets read after set 1.
int scan_flow_sets(RunState& rs, std::vector<Reach>& rows, const Options& options) {
    // With a QSTEP of zero or less the time in the loop below would not advance towards `end`, so
    // the loop's own test could not stop it.
    if (rs.QSTEP <= 0.0 || steady_state(rs)) return 0;
    const double end = options.run_end ? options.run_end(rs) : rs.TFINAL;
    // With TSTART 0, QSTEP 2 and an end at 6, the changes at 2 and 4 are read and the one at 6 is
    // not, which gives 2 sets.
    int sets = 0;
    // A change due at T is applied before the first step that ends more than
    // 1e-7 hours after T.
    for (long k = 1; rs.TSTART + k * rs.QSTEP < end - CHANGE_TOLERANCE; ++k) {
        // The order matters: account() looks at segment values, so the set just read must be on
        // the segments before it is called.
        readq(rs);
        qainit(rs, rs.NSEG);
        account(rs, rows);
        ++sets;
    }
    return sets;
}

// The flow sets a run will read, taken into the rows from a second reading
// of the flow file, so that the run's own reading and the flow now on the
// segments stay as they are. A set that cannot be read ends the scan: the run
// reports it when it reaches it. Reports are written into `sink`, warnings
// of the sets are dropped: the run tells them when it reads the sets.
void scan_flow_sets_aside(RunState& rs, std::vector<Reach>& rows, const Options& options) {
    InputFile second;
    second.stream.open(rs.units.flow.name);
    // tellg() gives -1 if the position cannot be told. The scan is then skipped and the rows keep
    // what the first flow set gave.
    const auto at = rs.units.flow.stream.tellg();
    if (!second.stream.is_open() || at < 0) return;
    second.stream.seekg(at);
    second.name = rs.units.flow.name;
    // The line count goes along with the position, so that the second reading counts on from the
    // same line.
    second.lineno = rs.units.flow.lineno;
    // The lateral arrays hold one location more than qloc and arealoc, hence NFLOW + 1. `loc` is
    // sized generously: a location needs at most 3 + ns values and gets 4 (1 + ns), for 2 solutes
    // 5 out of 12. `seg` is sized exactly.
    const int nloc = rs.NFLOW + 1, nseg = rs.NSEG, ns = rs.NSOLUTE;
    std::vector<double> loc(4 * static_cast<std::size_t>(nloc) * (1 + ns)),
        seg(static_cast<std::size_t>(nseg) * (3 + ns));
    // to_run false: the run's values into the copies; true: back
    auto each = [&](bool to_run) {
        // Both directions walk the arrays in the same order, so position k or m means the same
        // value when saving and when restoring. An array added here is covered both ways, but the
        // sizes above must grow with it.
        std::size_t k = 0, m = 0;
        auto move = [to_run](double& keep, double& v) { to_run ? v = keep : keep = v; };
        for (int J = 1; J <= nloc; ++J) {
            if (J <= rs.NFLOW) {
                move(loc[k++], rs.qloc(J));
                move(loc[k++], rs.arealoc(J));
            }
            move(loc[k++], rs.qlatloc(J));
            for (int c = 1; c <= ns; ++c) move(loc[k++], rs.clatloc(J, c));
        }
        for (int i = 1; i <= nseg; ++i) {
            move(seg[m++], rs.q(i));
            move(seg[m++], rs.area(i));
            move(seg[m++], rs.qlatin(i));
            for (int c = 1; c <= ns; ++c) move(seg[m++], rs.clatin(i, c));
        }
    };
    // Saves the values before the scan overwrites them; each(true) at the end is its counterpart.
    each(false);
    // Enough to undo the scan's warnings: they are appended, so cutting the list back to this
    // length removes just those.
    const std::size_t kept = rs.warnings.list.size();
    const long more = rs.warnings.more;
    std::stringbuf sink;
    std::ostream sink_stream(&sink);
    // The call names std::ios because the rdbuf() of a standard file stream takes no argument and
    // hides the one that sets a buffer. The old buffer is returned and must be put back before
    // `sink` goes out of scope.
    std::streambuf* const echo = rs.units.echo.std::ios::rdbuf(&sink);
    std::ostream* const console = rs.console;
    rs.console = &sink_stream;
    // The scan reads from rs.units.flow, so the second stream takes its place meanwhile; the run's
    // own stream keeps its position in `second`.
    std::swap(rs.units.flow, second);
    // Sets taken into the rows before a failure stay there, and control goes on to the restoring
    // steps below.
    try {
        scan_flow_sets(rs, rows, options);
    } catch (const FatalInputStop&) {
    } catch (const fortio::ReadError&) {
    } catch (const RunError&) {
    }
    std::swap(rs.units.flow, second);
    rs.console = console;
    rs.units.echo.std::ios::rdbuf(echo);
    rs.warnings.list.resize(kept);
    rs.warnings.more = more;
    each(true);
}

// The warnings in echo.out: from each line that holds "WARNING" to the
// first two empty lines after it, without the empty lines.
std::string warnings_in(const std::string& echo) {
    std::istringstream in(echo);
    std::string text, result;
    bool inside = false;
    int blank = 0;
    while (std::getline(in, text)) {
        if (text.find("WARNING") != std::string::npos) inside = true;
        if (!inside) continue;
        // A line of spaces counts as empty. The two empty lines must follow each other, since a
        // line with text sets the count back to 0; that also clears the 2 left by the block
        // before.
        if (text.find_first_not_of(' ') == std::string::npos) {
            if (++blank == 2) inside = false;
            continue;
        }
        blank = 0;
        result += text + '\n';
    }
    return result;
}

// Removes the notice lines and then trims the end to at most three newlines: the one closing the
// last text line and two empty lines.
std::string without_notice(const std::string& console) {
    std::istringstream in(console);
    std::string text, result;
    while (std::getline(in, text))
        if (text.find("**** Fatal Input Error") == std::string::npos) result += text + '\n';
    // the empty lines that followed the notice, down to the two a report ends with
    while (result.ends_with("\n\n\n\n")) result.pop_back();
    return result;
}

}  // namespace

// Reach j covers the segments endseg[j-1] + 1 to endseg[j]: with endseg[1] = 10 and endseg[2] =
// 25, reach 2 has the 15 segments 11 to 25. The segment length shown for a reach is that of its
// first segment.
std::vector<Reach> reaches(const Grid& grid) {
    std::vector<Reach> rows(grid.NREACH);
    for (int j = 1; j <= grid.NREACH; ++j) {
        Reach& r = rows[j - 1];
        r.reach = j;
        r.segments = grid.endseg[j] - grid.endseg[j - 1];
        r.deltax = grid.deltax(grid.endseg[j - 1] + 1);
        r.damkohler = 1.0;  // replaced by any flow set that lies farther from 1
    }
    return rows;
}

// Sums alpha (1 + area/area2) times the travel time deltax/v over the segments. A NaN for `area2`
// or `alpha` means the segment's own value; a number replaces it in the whole range. With alpha
// 1e-4 per second, equal areas, 100 long segments and a velocity of 0.5, each segment adds 1e-4 x
// 2 x 200 = 0.04, so 25 of them give 1.
double damkohler(const RunState& rs, int first, int last, double area2, double alpha) {
    double da = 0;
    for (int i = first; i <= last; ++i) {
        const double a2 = std::isnan(area2) ? rs.area2(i) : area2;
        // Written as a negation so that a NaN area ends here as well as zero or a negative one.
        if (!(a2 > 0.0)) return INF;
        const double al = std::isnan(alpha) ? rs.alpha(i) : alpha;
        const double v = std::fabs(rs.q(i) / rs.area(i));
        da += al * (1.0 + rs.area(i) / a2) * rs.deltax(i) / v;
    }
    return da;
}

// May be called once per flow set on the same rows: each call can only make a row worse. TSTEP is
// in hours and velocities are per second, hence the 3600: a step of 0.05 hr is 180 s, which at
// velocity 0.5 over segments of 100 gives a Courant number of 0.9. A steady state has no step, and
// dt = 0 makes the number 0.
void account(const RunState& rs, std::vector<Reach>& rows) {
    const double dt = steady_state(rs) ? 0.0 : 3600.0 * rs.TSTEP;
    for (Reach& r : rows) {
        const int first = rs.endseg[r.reach - 1] + 1, last = rs.endseg[r.reach];
        for (int i = first; i <= last; ++i) {
            const double v = std::fabs(rs.q(i) / rs.area(i));
            const double dx = rs.deltax(i);
            r.velocity = std::fmax(r.velocity, v);
            r.courant = std::fmax(r.courant, v * dt / dx);
            // Without dispersion the quotient has no bound, and INF leads warning_lines() to its
            // advice about dispersion.
            r.peclet = std::fmax(r.peclet, rs.disp(i) > 0 ? v * dx / rs.disp(i) : INF);
        }
        double da = damkohler(rs, first, last);
        // fmax passes over a NaN when its other argument is a number, so the velocity is still NaN
        // here only if no number has reached it.
        if (std::isnan(r.velocity)) r.velocity = INF;
        // Standing water with alpha 0 gives 0/0 in the sum. As INF it counts as farthest from 1; a
        // NaN would fall out of the limit tests' printed meaning.
        if (std::isnan(da)) da = INF;
        // Too small and too large both count, so a plain maximum would not do: 0.02 lies 1.7
        // decades from 1 and replaces 10, which lies 1 away. On a tie the earlier value stays.
        if (distance_from_one(da) > distance_from_one(r.damkohler)) r.damkohler = da;
    }
}

// Gives up to three lines per reach. The tests have the form !(x <= limit) so that a NaN also
// warns; x > limit would let it pass.
std::vector<std::string> warning_lines(const Schedule& schedule, const std::vector<Reach>& rows,
                                       const Options& options) {
    std::vector<std::string> lines;
    for (const Reach& r : rows) {
        if (!steady_state(schedule) && !(r.courant <= MAX_COURANT)) {
            // The Courant number is proportional to the time step, so the step is scaled by limit
            // over number: at twice the limit the advice is half of TSTEP.
            lines.push_back(line("reach %d: Courant number %.3g is above %g: use a time step of "
                        "at most %.4g hr for these segments.\n",
                        r.reach, r.courant, MAX_COURANT, schedule.TSTEP * MAX_COURANT / r.courant));
        }
        if (!(r.peclet <= MAX_PECLET)) {
            if (std::isfinite(r.peclet) && r.peclet > 0) {
                // The cell Peclet number is proportional to the segment length. At four times the
                // limit, 10 segments of 100 become segments of 25, and ceil(1000 / 25) asks for
                // 40.
                const double dx = r.deltax * MAX_PECLET / r.peclet;
                lines.push_back(line("reach %d: cell Peclet number %.3g is above %g: use "
                            "segments of at most %.4g L (%.0f or more in this reach).\n",
                            r.reach, r.peclet, MAX_PECLET, dx, std::ceil(r.segments * r.deltax / dx)));
            } else {
                lines.push_back(line("reach %d: cell Peclet number %.3g is above %g: no segment "
                            "length resolves a reach without dispersion; give it a dispersion "
                            "coefficient above zero.\n",
                            r.reach, r.peclet, MAX_PECLET));
            }
        }
        if (options.damkohler && !(r.damkohler >= MIN_DAMKOHLER && r.damkohler <= MAX_DAMKOHLER)) {
            lines.push_back(line("reach %d: storage-exchange Damkohler number %.3g is outside "
                        "%g to %g: a fit over this reach determines the storage parameters "
                        "poorly.\n",
                        r.reach, r.damkohler, MIN_DAMKOHLER, MAX_DAMKOHLER));
        }
    }
    return lines;
}

// The return value counts the resolution warnings alone, although the closing sentence counts
// `doubts` too. `doubts` may be null, and then nothing is added for it.
int write_table(std::ostream& out, const Schedule& schedule, const std::vector<Reach>& rows,
                const Options& options, const Warnings* doubts) {
    out << line("%5s %9s %13s %15s %9s %12s %10s\n", "Reach", "Segments", "Segment [L]",
                "Velocity [L/s]", "Courant", "Cell Peclet", "Damkohler");
    for (const Reach& r : rows) {
        const std::string courant = steady_state(schedule) ? "-" : line("%.3g", r.courant);
        out << line("%5d %9d %13.4E %15.4E %9s %12.3g %10.3g\n", r.reach, r.segments, r.deltax,
                    r.velocity, courant.c_str(), r.peclet, r.damkohler);
    }
    out << '\n';

    const std::vector<std::string> lines = warning_lines(schedule, rows, options);
    for (const std::string& text : lines) out << "WARNING: " << text;
    const int resolution = static_cast<int>(lines.size());
    const long others = doubts ? doubts->count() : 0;
    if (doubts) write_warnings(out, *doubts);
    const long warnings = resolution + others;
    // The closing sentence names a document for each kind of warning present, joined by a comma
    // when there are both.
    if (warnings == 0) out << "No warnings.\n";
    else
        out << warnings << (warnings == 1 ? " warning" : " warnings") << "; "
            << (resolution > 0 ? "docs/resolution.md gives the rules behind the resolution "
                                 "warnings"
                               : "")
            << (resolution > 0 && others > 0 ? ", " : "")
            << (others > 0 ? (resolution > 0 ? "docs/messages.md says what to do about the others"
                                             : "docs/messages.md says what to do about them")
                           : "")
            << ".\n";
    return resolution;
}

// Each text brings its own line end (see add()). `more` counts warnings that are not in the list,
// so they appear as a number.
void write_warnings(std::ostream& out, const Warnings& warnings) {
    for (const Warning& w : warnings.list) out << "WARNING: " << w.text;
    if (warnings.more > 0) out << "WARNING: " << warnings.more << " more warnings of the same kinds.\n";
}

// Segments times time steps, or one pass over the segments for a steady state. The first factor is
// converted before multiplying, so the product is not formed in integers, where it could overflow.
// An end before the start counts as no intervals.
long double work(const RunState& rs) {
    if (steady_state(rs)) return static_cast<long double>(rs.NSEG);
    const long long intervals = std::max(0LL, ninterval(rs.TFINAL, rs.TSTART, rs.TSTEP, rs.NSTEP));
    return static_cast<long double>(rs.NSEG) * intervals * rs.NSTEP;
}

namespace {

// Stores the text twice: with a line end for the report, and without one as the brief form, to
// which tell() adds its own.
void add(RunState& rs, const std::string& text) {
    Warning w;
    w.text = text + "\n";
    w.brief = text;
    rs.warnings.add(std::move(w));
}

// The upstream conditions of a dynamic run against its end.
void boundary_times(RunState& rs, double end) {
    if (rs.IBOUND != BoundaryOption::Interpolated) {
        for (int c = 2; c <= rs.NBOUND; ++c)
            if (rs.ustime(c) > end) {
                // One warning covers the rest, which relies on the times being in ascending order:
                // with 5 conditions and the third too late, it says "condition 3 and the 2 after
                // it".
                add(rs, line("upstream boundary condition %d", c) +
                            (c < rs.NBOUND ? line(" and the %d after it", rs.NBOUND - c) : "") +
                            line(" begin after the end of the run (condition %d at %.6g hr, the "
                                 "last step ends at %.6g hr): they are never applied; are the "
                                 "times in hours?",
                                 c, rs.ustime(c), end));
                break;
            }
    } else if (rs.ustime(1) > end) {
        add(rs, line("the upstream boundary series begins at %.6g hr, after the end of the run at "
                     "%.6g hr; are the times in hours?",
                     rs.ustime(1), end));
    }
    // Unsteady flow can change the solution even under a constant boundary, so the last test does
    // not apply to it.
    if (rs.QSTEP != 0.0) return;
    // With steady flow and a boundary that stays at its initial value the
    // run only repeats its initial steady state.
    const bool interpolated = rs.IBOUND == BoundaryOption::Interpolated;
    // The first concentration that differs from condition 1 ends the function without a warning.
    // Stepwise conditions matter up to the end of the run; interpolated ones are followed to the
    // first one beyond it. With a single condition the loop is empty and the warning is given.
    for (int c = 2; c <= rs.NBOUND && (interpolated || rs.ustime(c) <= end); ++c) {
        for (int i = 1; i <= rs.NSOLUTE; ++i)
            if (rs.usconc(c, i) != rs.usconc(1, i)) return;
        if (rs.ustime(c) > end) break;  // IBOUND 3: the value interpolated towards
    }
    add(rs, line("the upstream boundary keeps its initial value for the whole run (to %.6g hr) "
                 "and the flow is steady: the run repeats its initial steady state at every step",
                 end));
}

// Negative decay coefficients, taken as first-order production.
void production(RunState& rs, double seconds) {
    if (rs.IDECAY != 1) return;
    const char* names[] = {"main-channel", "storage-zone"};
    for (int i = 1; i <= rs.NSOLUTE; ++i)
        for (int j = 1; j <= rs.NREACH; ++j) {
            // The first segment stands for the whole reach.
            const int f = rs.endseg[j - 1] + 1;
            const double rates[] = {rs.lambda(f, i), rs.lambda2(f, i)};
            for (int k = 0; k < 2; ++k) {
                if (!(rates[k] < 0.0)) continue;
                std::string text = line("solute %d, reach %d: the %s decay coefficient %.6g per "
                                        "second is negative and is taken as first-order "
                                        "production",
                                        i, j, names[k], rates[k]);
                // The factor is e to the power of minus rate times duration: a rate of -1e-5 per
                // second over 86400 s gives e^0.864, about 2.37. A steady state has no duration,
                // so it gets words instead.
                text += steady_state(rs)
                            ? std::string(": a source along the steady-state profile")
                            : line(": it multiplies the concentration by up to e^(%.6g x %.6g s) "
                                   "= %.4g over the run",
                                   -rates[k], seconds, std::exp(-rates[k] * seconds));
                add(rs, text);
            }
        }
}

// Negative lateral flows: water taken out at the inflow concentration, or
// an outflow that adds water.
void lateral_flows(RunState& rs) {
    // With steady flow the values are looked up per reach on its first segment; otherwise they
    // come from the flow locations of the first set.
    if (rs.QSTEP == 0.0) {
        for (int j = 1; j <= rs.NREACH; ++j) {
            const int f = rs.endseg[j - 1] + 1;
            if (rs.qlatin(f) < 0.0)
                add(rs, line("reach %d: the lateral inflow %.6g L^3/s-L is negative: it takes water "
                             "out at the inflow concentration; give an outflow in the outflow "
                             "column instead",
                             j, rs.qlatin(f)));
            if (rs.qlatout(f) < 0.0)
                add(rs, line("reach %d: the lateral outflow %.6g L^3/s-L is negative: it adds water "
                             "without solute; give an inflow in the inflow column instead",
                             j, rs.qlatout(f)));
        }
        return;
    }
    for (int J = 1; J <= rs.NFLOW; ++J)
        if (rs.qlatloc(J) < 0.0) {
            add(rs, line("flow location %d: the lateral inflow %.6g L^3/s-L of the first flow set "
                         "is negative: it takes water out at the inflow concentration",
                         J, rs.qlatloc(J)));
            // One location is enough to raise the doubt, so a long list of negative values gives a
            // single warning.
            return;
        }
}

}  // namespace

// Adds to rs.warnings and prints nothing. The inputs must have been read and the first flow set
// must be in place, since the checks read both.
void doubts(RunState& rs) {
    const bool dynamic = !steady_state(rs);
    const double end = dynamic ? runend(rs) : rs.TFINAL;
    lateral_flows(rs);
    if (dynamic && rs.TFINAL < rs.TSTART)
        add(rs, line("the ending time {TFINAL} %.6g hr lies before the starting time {TSTART} "
                     "%.6g hr: the run writes the initial record and runs on to %.6g hr at most",
                     rs.TFINAL, rs.TSTART, end));
    if (dynamic && rs.QSTEP < 0.0)
        add(rs, line("the flow interval {QSTEP} %.6g hr is negative: every flow change falls due "
                     "before the step that applies it, so the run reads a new flow set at every "
                     "time step",
                     rs.QSTEP));
    if (dynamic) {
        boundary_times(rs, end);
        if (rs.QSTEP > 0.0 && rs.TSTART + rs.QSTEP > end)
            add(rs, line("the flow interval {QSTEP} of %.6g hr is longer than the run (%.6g to "
                         "%.6g hr): flow set 2 begins after the end and only the first set is "
                         "used; is the interval in hours?",
                         rs.QSTEP, rs.TSTART, end));
    }
    // The duration goes over in seconds because decay coefficients are per second.
    production(rs, dynamic ? 3600.0 * (end - rs.TSTART) : 0.0);
    if (work(rs) > static_cast<long double>(MAX_WORK))
        add(rs, line("the run takes %.3Lg segment-steps (%d segments), above %.0e: it may take "
                     "long; --check gives its span",
                     work(rs), rs.NSEG, MAX_WORK));
}

// For a run that continues: the first flow set must be on the segments at the call, and the later
// sets are scanned aside. Skipping the scan for steady flow saves opening the file and copying the
// arrays.
std::vector<Reach> resolution(RunState& rs, const Options& options) {
    std::vector<Reach> rows = reaches(rs);
    account(rs, rows);
    if (rs.QSTEP > 0.0 && !steady_state(rs)) scan_flow_sets_aside(rs, rows, options);
    return rows;
}

// Packs all resolution lines into one Warning: the full text for reports, and a brief form naming
// up to three numbers with a pointer to --check.
void resolution_warning(RunState& rs, const Options& options, std::string_view program) {
    const std::vector<Reach> rows = resolution(rs, options);
    const std::vector<std::string> lines = warning_lines(rs, rows, options);
    if (lines.empty()) return;
    std::string what;
    // Counts every number out of range, though only three are named; a fourth shows as ", ...".
    int shown = 0;
    for (const Reach& r : rows) {
        auto name = [&](const char* number, double v) {
            if (++shown > 3) return;
            what += what.empty() ? "" : ", ";
            what += line("%s %.3g in reach %d", number, v, r.reach);
        };
        // These three tests repeat those of warning_lines(), so that the numbers named match the
        // lines counted. Change both together.
        if (!steady_state(rs) && !(r.courant <= MAX_COURANT)) name("Courant", r.courant);
        if (!(r.peclet <= MAX_PECLET)) name("cell Peclet", r.peclet);
        if (options.damkohler && !(r.damkohler >= MIN_DAMKOHLER && r.damkohler <= MAX_DAMKOHLER))
            name("Damkohler", r.damkohler);
    }
    if (shown > 3) what += ", ...";
    Warning w;
    for (const std::string& text : lines) w.text += text;
    w.brief = std::to_string(lines.size()) +
              (lines.size() == 1 ? " resolution warning (" : " resolution warnings (") + what +
              "): see " + std::string(program) + " --check";
    rs.warnings.add(std::move(w));
}

// `told` belongs to the caller and carries over between calls, so that each call prints just the
// warnings added since the last one.
void tell(std::ostream& err, std::string_view program, const Warnings& warnings, std::size_t& told) {
    for (; told < warnings.list.size(); ++told)
        err << program << ": warning: " << warnings.list[told].brief << '\n';
    // Once the list is told, `told` equals its size. The step past it makes this test fail on a
    // later call with the same list.
    if (warnings.more > 0 && told == warnings.list.size()) {
        err << program << ": " << warnings.more << " more warnings: see " << program << " --check\n";
        ++told;  // told once
    }
    err << std::flush;
}

namespace {

// The span of a dynamic run and its work.
std::string span(const RunState& rs) {
    if (steady_state(rs)) return line("Work: one steady-state solution over %d segments.\n", rs.NSEG);
    // The same clamp as in work(), so both lines agree. An end before the start gives 0 steps and
    // 1 record, the initial one.
    const long long intervals = std::max(0LL, ninterval(rs.TFINAL, rs.TSTART, rs.TSTEP, rs.NSTEP));
    const long long steps = intervals * rs.NSTEP;
    return line("Span: from %.6g to %.6g hr, %lld time steps (%lld print interval%s of %d step%s), "
                "%lld records; the last step ends at %.6g hr.\n",
                rs.TSTART, rs.TFINAL, steps, intervals, intervals == 1 ? "" : "s", rs.NSTEP,
                rs.NSTEP == 1 ? "" : "s", intervals + 1, runend(rs)) +
           line("Work: %d segments x %lld steps = %.4Lg segment-steps.\n", rs.NSEG, steps, work(rs));
}

}  // namespace

// Returns 0 if the check completed, even with warnings, 1 for an input error already reported on
// the console, and 2 for other failures. Afterwards the flow file is read on and rs holds the last
// flow set, so rs is not fit for starting the run.
int run(RunState& rs, Reader read_inputs, const Options& given, std::ostream& out) {
    // The echo and the console reports are kept in memory: --check writes no file.
    std::stringbuf echo;
    rs.units.echo.std::ios::rdbuf(&echo);
    std::ostringstream console;
    std::ostream* const program_console = rs.console;
    rs.console = &console;
    const char* const stopped = "Nothing was run and no file was written.\n";
    int status = 0;
    int sets = 0;
    std::vector<Reach> rows;
    Findings found;
    // A copy, because the reader may find out that the Damkohler number matters and switch it on.
    Options options = given;
    try {
        read_inputs(rs, found);
        options.damkohler = options.damkohler || found.damkohler;
        rows = reaches(rs);
        account(rs, rows);
        // Reads through the run's own stream, unlike resolution(): no run follows that would need
        // the position or the first set.
        sets = scan_flow_sets(rs, rows, options);
    } catch (const FatalInputStop&) {
        out << without_notice(console.str()) << "  The inputs hold the error above. " << stopped;
        status = 1;
    } catch (const fortio::ReadError& e) {
        out << console.str() << e.report() << "  " << stopped;
        status = 2;
    } catch (const RunError& e) {
        out << console.str() << e.what() << "  " << stopped;
        status = 2;
    } catch (const std::exception& e) {
        // No failure leaves the program as an exception (memory, the system).
        out << console.str() << "\n\n  Error: The check stopped: " << e.what() << "\n\n  " << stopped;
        status = 2;
    }
    rs.console = program_console;
    // `echo` is local, so the stream must let go of it before the function returns. The text stays
    // readable through echo.str() below.
    rs.units.echo.std::ios::rdbuf(nullptr);
    if (status != 0) {
        // Warnings gathered before the failure are still shown, as they may point to its cause.
        if (rs.warnings.count() > 0) {
            out << "\nRead before the error:\n";
            write_warnings(out, rs.warnings);
        }
        return status;
    }

    // The scan counts the sets after the first, hence sets + 1.
    out << (steady_state(rs) ? "Steady-state run" : line("Dynamic run, time step %.6g hr (%.6g s)",
                                                            rs.TSTEP, 3600.0 * rs.TSTEP))
        << ", "
        << (rs.QSTEP == 0.0 ? std::string("steady flow")
                            : line("unsteady flow: the worst of %d flow sets", sets + 1))
        << ", " << rs.NREACH << (rs.NREACH == 1 ? " reach" : " reaches") << ", " << rs.NSEG
        << " segments.\n"
        << span(rs) << found.span << '\n';
    const std::string warned = warnings_in(echo.str());
    write_table(out, rs, rows, options, &rs.warnings);
    if (!warned.empty()) out << "\nThe run would also write these warnings to echo.out:\n" << warned;
    return 0;
}

}  // namespace check
