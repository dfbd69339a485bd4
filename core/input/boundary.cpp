// Upstream boundary conditions: the last block of the parameter file.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "fortio/write.hpp"
#include "reports.hpp"
#include "input/input.hpp"
#include "input/record.hpp"

using fortio::Layout;

namespace {

// Prints one table per solute, repeating the times in each. The values come from usbc, as they
// were read, so a flux boundary is echoed as mass per second and not as the concentration derived
// from it.
void echo_conditions(RunState& rs) {
    static const Layout concentration_heading(
        "(/,10X,'Upstream Boundary Conditions, Solute #',I3,/,10X,43('-'),/,10X,'Begin          "
        "      Concentration',/,10X,'Time [hour]          [mass/L^3]',/,10X,34('-'))");
    static const Layout flux_heading(
        "(/,10X,'Upstream Boundary Conditions, Solute #',I3,/,10X,43('-'),/,10X,'Begin          "
        "      Flux',/,10X,'Time [hour]          [mass/second]',/,10X,34('-'))");
    static const Layout condition_line("(10X,1P,E11.4,9X,E12.4)");
    for (int i = 1; i <= rs.NSOLUTE; ++i) {
        fortio::write(rs.units.echo,
                      rs.IBOUND == BoundaryOption::Flux ? flux_heading : concentration_heading, i);
        for (int c = 1; c <= rs.NBOUND; ++c)
            fortio::write(rs.units.echo, condition_line, rs.ustime(c), rs.usbc(c, i));
    }
}

// Linear interpolation in time needs every interval to be positive.
void check_ascending(RunState& rs) {
    static const Layout not_ascending(
        "(//,2X,'Error:',//,2X,'For IBOUND=3, the boundary condition times must ascend.',//,2X,"
        "'Boundary Condition Number {J}       : ',I5,/,2X,'Time of Condition J-1 {USTIME(J-1)} : "
        "',1PE16.8,/,2X,'Time of Condition J   {USTIME(J)}   : ',1PE16.8,//)");
    // The negated comparison rejects equal times and NaN as well as descending ones: times 0, 2, 2
    // stop at condition 3.
    for (int c = 2; c <= rs.NBOUND; ++c)
        if (!(rs.ustime(c) > rs.ustime(c - 1)))
            fatal_input(rs, fortio::format(not_ascending, c, rs.ustime(c - 1), rs.ustime(c)));
}

}  // namespace

// The caller makes sure that the flux option is in force; it is not tested here. `due` selects the
// report: empty for the flow at the start, otherwise the time of the flow set that brings the
// zero.
void check_zero_flux_flow(RunState& rs, double flow, std::optional<double> due) {
    static const Layout at_start(
        "(//,2X,'Error: For IBOUND=2, the flow at the upstream boundary must not',/,2X,'be zero: "
        "the mass fluxes are divided by it.',//,2X,'Flowrate at Upstream Boundary {QSTART} : ',"
        "1PE16.8,//)");
    static const Layout at_change(
        "(//,2X,'Error: For IBOUND=2, the flow at the upstream boundary must not',/,2X,"
        "'be zero: the mass fluxes are divided by it.',//,2X,"
        "'Flow Set Due at Time [hr]           : ',1PE16.8,/,2X,"
        "'Flow at the First Location {QLOC(1)} : ',1PE16.8,//)");
    if (flow != 0.0) return;
    fatal_input(rs, due ? fortio::format(at_change, *due, flow) : fortio::format(at_start, flow));
}

// Tries the division for each solute and each condition from `from` on, so that the quotients can
// later be used without a test. Conditions before `from` are not looked at.
void check_flux_flow(RunState& rs, double flow, int from) {
    static const Layout too_small(
        "(//,2X,'Error: For IBOUND=2, the flow at the upstream boundary is too small:',/,2X,"
        "'the mass fluxes divided by it are not finite numbers.',//,2X,'Flowrate at Upstream "
        "Boundary : ',1PE16.8,/,2X,'Mass Flux {USBC}              : ',1PE16.8,//)");
    from = std::max(from, 1);
    if (flow == 0.0 || from > rs.NBOUND) return;  // zero: check_zero_flux_flow
    // A flow below the smallest normal double is refused whatever the fluxes are. Larger flows can
    // still overflow the quotient: a flux of 1e10 over a flow of 1e-300 exceeds the double range
    // and is caught in the loop.
    if (std::fabs(flow) < DBL_MIN) fatal_input(rs, fortio::format(too_small, flow, rs.usbc(from, 1)));
    for (int i = 1; i <= rs.NSOLUTE; ++i)
        for (int c = from; c <= rs.NBOUND; ++c)
            if (!std::isfinite(rs.usbc(c, i) / flow))
                fatal_input(rs, fortio::format(too_small, flow, rs.usbc(c, i)));
}

// Needs NSOLUTE, TFINAL and, for a flux boundary, QSTART to be set already. The count and the
// option are checked before anything is sized or read by them.
void input7(RunState& rs) {
    static const Layout count_in("(2I5)");
    static const Layout condition_in("(70D13.5)");
    static const Layout count_echo(
        "(//,10X,'Number of Upstream Boundary Conditions: ',I3,/,10X,'Boundary Condition Option "
        "            : ',I3,/)");
    static const Layout no_condition(
        "(//,2X,'Error: At least 1 upstream boundary condition must be given.',//,10X,'Number "
        "of Conditions Specified : ',I5,//)");
    std::string line;

    Record record = next_record(rs, rs.units.param, line, count_in);
    rs.NBOUND = record.integer("Number of Upstream Boundary Conditions {NBOUND}");
    const int ibound = record.integer("Boundary Condition Option {IBOUND}");
    // Echoed before the checks, so that a rejected count or option can still be seen in echo.out.
    fortio::write(rs.units.echo, count_echo, fortio::whole(rs.NBOUND), ibound);
    if (rs.NBOUND > rs.lim.MAXBOUND) error(rs, CountCode::BoundaryConditions, rs.NBOUND, rs.lim.MAXBOUND);
    // This range test comes before the cast, which therefore sees 1, 2 or 3.
    if (ibound < 1 || ibound > 3) error3(rs, OptionCode::BoundaryCondition, ibound);
    rs.IBOUND = static_cast<BoundaryOption>(ibound);
    // At least one condition is needed further down, where the first one sets uscurrent.
    if (rs.NBOUND < 1) fatal_input(rs, fortio::format(no_condition, rs.NBOUND));
    size_boundary(rs, rs.NBOUND, rs.NSOLUTE);
    if (rs.IBOUND == BoundaryOption::Flux) check_zero_flux_flow(rs, rs.QSTART);

    for (int c = 1; c <= rs.NBOUND; ++c) {
        // One record holds the begin time and then a value per solute, so two solutes take three
        // fields. The order of the calls to real() fixes the order of the fields.
        Record values = next_record(rs, rs.units.param, line, condition_in);
        const std::string name = "boundary condition " + std::to_string(c) + ", ";
        rs.ustime(c) = values.real(name + "begin time", "hours");
        for (int i = 1; i <= rs.NSOLUTE; ++i)
            rs.usbc(c, i) = values.real(
                name + (rs.IBOUND == BoundaryOption::Flux ? "mass flux" : "concentration") +
                " of solute " + std::to_string(i));
    }
    // Interpolation needs a condition at or after the end of the run: with TFINAL 24, a last time
    // of 20 is rejected and 24 passes.
    if (rs.IBOUND == BoundaryOption::Interpolated && rs.TFINAL > rs.ustime(rs.NBOUND))
        error2(rs, ValueCode::LastBoundaryTime, rs.ustime(rs.NBOUND), rs.TFINAL);

    // The table is written ahead of the checks on times and fluxes, so a rejected value appears in
    // it.
    echo_conditions(rs);
    for (int c = 1; c <= rs.NBOUND; ++c)
        if (!(std::fabs(rs.ustime(c)) < NEVER_TIME))
            check_time(rs, "Begin Time of Condition " + std::to_string(c) + " {USTIME}", rs.ustime(c));
    if (rs.IBOUND == BoundaryOption::Interpolated) check_ascending(rs);
    if (rs.IBOUND == BoundaryOption::Flux) check_flux_flow(rs, rs.QSTART, 1);

    // Mass per second over volume per second gives a concentration: a flux of 50 with QSTART 2
    // becomes 25. This must follow both flow checks. usbc keeps the fluxes themselves, since a
    // later flow set divides them by a new flow.
    for (int i = 1; i <= rs.NSOLUTE; ++i)
        for (int c = 1; c <= rs.NBOUND; ++c)
            rs.usconc(c, i) = rs.IBOUND == BoundaryOption::Flux ? rs.usbc(c, i) / rs.QSTART : rs.usbc(c, i);
    // The first condition is in force from the start, whatever its begin time.
    for (int i = 1; i <= rs.NSOLUTE; ++i) rs.uscurrent(i) = rs.usconc(1, i);
}
