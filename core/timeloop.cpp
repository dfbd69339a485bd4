#include "timeloop.hpp"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <limits>
#include <string>

#include "arrays.hpp"
#include "check.hpp"
#include "cli.hpp"
#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"
#include "input/flow.hpp"
#include "input/input.hpp"
#include "output/output.hpp"
#include "solver/setup.hpp"
#include "solver/timestep.hpp"
#include "stop.hpp"

namespace {

// The bits of a double without its sign; an infinity or a NaN has all
// exponent bits set, so these bits plus one unit of the exponent reach the
// sign bit exactly when the value is not finite.
constexpr std::uint64_t MAGNITUDE = 0x7fffffffffffffffULL;
constexpr std::uint64_t EXPONENT_UNIT = 0x0010000000000000ULL;
constexpr std::uint64_t SIGN = 0x8000000000000000ULL;

// Whether v(1..n) holds an entry that is infinite or not a number: integer
// operations only, with no chain from one value to the next but the OR, so
// the loop takes several values per instruction.
WIDE_VECTORS bool any_not_finite(const double* v, int n) {
    std::uint64_t any = 0;
    for (int i = 0; i < n; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, v + i, sizeof bits);
        any |= (bits & MAGNITUDE) + EXPONENT_UNIT;
    }
    return (any & SIGN) != 0;
}

// The first non-finite entry of v(1..n), or 0 when all are finite.
int first_not_finite(const double* v, int n) {
    if (!any_not_finite(v, n)) return 0;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return i + 1;
    return 0;
}

}  // namespace

void check_finite(RunState& rs) {
    static const fortio::Layout report(
        "(//,2X,'Error: The concentrations are no longer finite numbers.',//,"
        "2X,'Time [hr]     : ',1PE16.8,/,2X,'Solute        : ',I5,/,2X,'Concentration : ',A,/,"
        "2X,'Segment       : ',I5,/,2X,'Reach         : ',I5,/,2X,'Distance [L]  : ',1PE16.8,//,"
        "2X,'Values too large for the model (rates, boundary, lateral or downstream',/,"
        "2X,'values), zero pivots or a flow that the time step cannot follow',/,"
        "2X,'cause this. The output files end with the last finite record.',//)");
    struct Phase {
        const Array2<double>* v;
        const char* name;
    };
    const Phase phases[] = {{&rs.conc, "main channel"}, {&rs.conc2, "storage zone"},
                            {&rs.sorb, "sorbed"}};
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        for (const Phase& p : phases) {
            if (p.v == &rs.sorb && rs.ISORB != 1) continue;
            const int i = first_not_finite(p.v->column(j), rs.NSEG);
            if (i == 0) continue;
            const auto reach = std::lower_bound(rs.endseg.begin() + 1,
                                                rs.endseg.begin() + rs.NREACH + 1, i);
            throw RunError(fortio::format(report, rs.TIME, j, p.name, i,
                                          static_cast<int>(reach - rs.endseg.begin()),
                                          rs.dist(i)));
        }
    }
}

namespace {

// The exceptions by which a computation from finite numbers ends in one that
// is not: an infinity from an overflow or a division by zero, a NaN from an
// invalid operation.
constexpr int NOT_FINITE = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

}  // namespace

void RecordCheck::before_steps() { std::feclearexcept(NOT_FINITE); }

bool RecordCheck::before_record(RunState& rs) {
    if (std::fetestexcept(NOT_FINITE) != 0) flagged_ = true;
    bool search = !searched_ || flagged_;
    for (int j = 1; j <= rs.NSOLUTE && !search; ++j) search = !std::isfinite(rs.conc(1, j));
    if (!search) return false;
    check_finite(rs);
    searched_ = true;
    return true;
}

void check_run_length(RunState& rs) {
    static const fortio::Layout outside_integers(
        "(//,2X,'Error: The number of time steps from the starting to the ending time',/,"
        "2X,'lies outside the range of a 32-bit integer.',//,"
        "2X,'Starting Time              [hr] : ',1PE16.8,/,"
        "2X,'Ending Time                [hr] : ',1PE16.8,/,"
        "2X,'Integration Time Step      [hr] : ',1PE16.8,//)");
    static const fortio::Layout too_many(
        "(//,2X,'Error: The run would take more time steps than the limit allows.',//,"
        "2X,'Number of Time Steps of the Run   : ',I20,/,"
        "2X,'Maximum number allowed (MAXSTEPS) : ',I20,//)");
    if (rs.RUNTYPE == RunType::SteadyState) return;
    const double steps = (rs.TFINAL - rs.TIME) / rs.TSTEP;
    if (!std::isfinite(steps) || std::fabs(steps) > std::numeric_limits<int>::max())
        fatal_input(rs, fortio::format(outside_integers, rs.TIME, rs.TFINAL, rs.TSTEP));
    // Both factors lie within the 32-bit range, so the product fits.
    const long long total = std::max(0LL, ninterval(rs.TFINAL, rs.TIME, rs.TSTEP, rs.NSTEP)) *
                            static_cast<long long>(rs.NSTEP);
    if (total > MAXSTEPS) fatal_input(rs, fortio::format(too_many, total, MAXSTEPS));
    check_time(rs, "Time of the Last Step        ", rs.TIME + static_cast<double>(total) * rs.TSTEP);
}

void modelsetup(RunState& rs) {
    init(rs);
    input(rs);
    rs.RUNTYPE = settype(rs.IDECAY, rs.ISORB, rs.TSTEP);
    if (rs.QSTEP == 0.0) {
        flowinit(rs);
    } else {
        qweights(rs);
        qainit(rs, rs.NSEG);
    }
    // Before any output file exists: a run too long to make is refused whole.
    check_run_length(rs);
    check::doubts(rs);
    preproc(rs, rs.NSEG);
}

long long ninterval(double TFINAL, double TIME, double TSTEP, int NSTEP) {
    const double steps = std::trunc((TFINAL - TIME) / TSTEP);
    const long long n = static_cast<long long>(steps);
    return (n + 1) / NSTEP + 1;
}

double runend(const RunState& rs) {
    const double steps = (rs.TFINAL - rs.TSTART) / rs.TSTEP;
    if (!std::isfinite(steps) || std::fabs(steps) > std::numeric_limits<int>::max()) return rs.TFINAL;
    return rs.TSTART + ninterval(rs.TFINAL, rs.TSTART, rs.TSTEP, rs.NSTEP) * rs.NSTEP * rs.TSTEP;
}

void timeloop(RunState& rs, std::string_view program) {
    check_run_length(rs);
    const long long nint = ninterval(rs.TFINAL, rs.TIME, rs.TSTEP, rs.NSTEP);
    const double last = runend(rs);
    const std::string name(program);
    cli::Progress progress(rs.progress && cli::stderr_is_terminal());
    RecordCheck finite;
    for (long long k = 1; k <= nint; ++k) {
        // Between print intervals every record is whole: a stop asked for ends the run here.
        poll_stop(rs, [&] {
            char text[96];
            std::snprintf(text, sizeof text, "at simulated time %.6g of %.6g hours", rs.TIME, last);
            return std::string(text);
        });
        finite.before_steps();
        dynamic(rs, rs.NSEG);
        // No record is written with a value that is not a finite number.
        finite.before_record(rs);
        for (int j = 1; j <= rs.NSOLUTE; ++j) output(rs, j, rs.work.work1, rs.work.work2);
        check_outputs_written(rs);
        progress.tick(rs.NSTEP, [&](char* text, std::size_t size) {
            std::snprintf(text, size, "%s: simulated time %.6g of %.6g hours", name.c_str(),
                          rs.TIME, last);
        });
    }
}
