#include "check.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include "fortio/read.hpp"
#include "reports.hpp"
#include "input/flow.hpp"

namespace check {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

bool steady_state(const Schedule& schedule) { return schedule.RUNTYPE == RunType::SteadyState; }

// printf into a std::string, for the few lines of the table.
template <class... A>
std::string line(const char* format, A... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// How far a Damkohler number lies from 1, on a log scale.
double distance_from_one(double da) { return std::isfinite(da) && da > 0 ? std::fabs(std::log10(da)) : INF; }

// Reads the flow sets that fall due during the run, taking each into the rows.
// Returns the number of sets read after set 1.
int scan_flow_sets(RunState& rs, std::vector<Reach>& rows, const Options& options) {
    if (rs.QSTEP <= 0.0 || steady_state(rs)) return 0;
    const double end = options.run_end ? options.run_end(rs) : rs.TFINAL;
    int sets = 0;
    // A change due at T is applied before the first step that ends more than
    // 1e-7 hours after T.
    for (long k = 1; rs.TSTART + k * rs.QSTEP < end - 1e-7; ++k) {
        readq(rs);
        qainit(rs, rs.NSEG);
        account(rs, rows);
        ++sets;
    }
    return sets;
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
        if (text.find_first_not_of(' ') == std::string::npos) {
            if (++blank == 2) inside = false;
            continue;
        }
        blank = 0;
        result += text + '\n';
    }
    return result;
}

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

void account(const RunState& rs, std::vector<Reach>& rows) {
    const double dt = steady_state(rs) ? 0.0 : 3600.0 * rs.TSTEP;
    for (Reach& r : rows) {
        double da = 0;
        for (int i = rs.endseg[r.reach - 1] + 1; i <= rs.endseg[r.reach]; ++i) {
            const double v = std::fabs(rs.q(i) / rs.area(i));
            const double dx = rs.deltax(i);
            r.velocity = std::fmax(r.velocity, v);
            r.courant = std::fmax(r.courant, v * dt / dx);
            r.peclet = std::fmax(r.peclet, rs.disp(i) > 0 ? v * dx / rs.disp(i) : INF);
            da += rs.alpha(i) * (1.0 + rs.area(i) / rs.area2(i)) * dx / v;
        }
        if (std::isnan(r.velocity)) r.velocity = INF;
        if (std::isnan(da)) da = INF;
        if (distance_from_one(da) > distance_from_one(r.damkohler)) r.damkohler = da;
    }
}

int write_table(std::ostream& out, const Schedule& schedule, const std::vector<Reach>& rows,
                const Options& options) {
    out << line("%5s %9s %13s %15s %9s %12s %10s\n", "Reach", "Segments", "Segment [L]",
                "Velocity [L/s]", "Courant", "Cell Peclet", "Damkohler");
    for (const Reach& r : rows) {
        const std::string courant = steady_state(schedule) ? "-" : line("%.3g", r.courant);
        out << line("%5d %9d %13.4E %15.4E %9s %12.3g %10.3g\n", r.reach, r.segments, r.deltax,
                    r.velocity, courant.c_str(), r.peclet, r.damkohler);
    }
    out << '\n';

    int warnings = 0;
    for (const Reach& r : rows) {
        if (!steady_state(schedule) && !(r.courant <= MAX_COURANT)) {
            ++warnings;
            out << line("WARNING: reach %d: Courant number %.3g is above %g: use a time step of "
                        "at most %.4g hr for these segments.\n",
                        r.reach, r.courant, MAX_COURANT, schedule.TSTEP * MAX_COURANT / r.courant);
        }
        if (!(r.peclet <= MAX_PECLET)) {
            ++warnings;
            if (std::isfinite(r.peclet) && r.peclet > 0) {
                const double dx = r.deltax * MAX_PECLET / r.peclet;
                out << line("WARNING: reach %d: cell Peclet number %.3g is above %g: use "
                            "segments of at most %.4g L (%.0f or more in this reach).\n",
                            r.reach, r.peclet, MAX_PECLET, dx, std::ceil(r.segments * r.deltax / dx));
            } else {
                out << line("WARNING: reach %d: cell Peclet number %.3g is above %g: no segment "
                            "length resolves a reach without dispersion; give it a dispersion "
                            "coefficient above zero.\n",
                            r.reach, r.peclet, MAX_PECLET);
            }
        }
        if (options.damkohler && !(r.damkohler >= MIN_DAMKOHLER && r.damkohler <= MAX_DAMKOHLER)) {
            ++warnings;
            out << line("WARNING: reach %d: storage-exchange Damkohler number %.3g is outside "
                        "%g to %g: a fit over this reach determines the storage parameters "
                        "poorly.\n",
                        r.reach, r.damkohler, MIN_DAMKOHLER, MAX_DAMKOHLER);
        }
    }
    if (warnings == 0) out << "No warnings.\n";
    else out << warnings << (warnings == 1 ? " warning" : " warnings")
             << "; docs/resolution.md gives the rules behind them.\n";
    return warnings;
}

int run(RunState& rs, void (*read_inputs)(RunState&), const Options& options, std::ostream& out) {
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
    try {
        read_inputs(rs);
        rows = reaches(rs);
        account(rs, rows);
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
    }
    rs.console = program_console;
    rs.units.echo.std::ios::rdbuf(nullptr);
    if (status != 0) return status;

    out << (steady_state(rs) ? "Steady-state run" : line("Dynamic run, time step %.6g hr (%.6g s)",
                                                            rs.TSTEP, 3600.0 * rs.TSTEP))
        << ", "
        << (rs.QSTEP == 0.0 ? std::string("steady flow")
                            : line("unsteady flow: the worst of %d flow sets", sets + 1))
        << ", " << rs.NREACH << (rs.NREACH == 1 ? " reach" : " reaches") << ", " << rs.NSEG
        << " segments.\n\n";
    const std::string warned = warnings_in(echo.str());
    write_table(out, rs, rows, options);
    if (!warned.empty()) out << "\nThe run would also write these warnings to echo.out:\n" << warned;
    return 0;
}

}  // namespace check
