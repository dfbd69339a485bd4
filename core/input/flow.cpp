// The flow file: steady flow by reach, or unsteady flow sets at flow
// locations, and the flow, area and lateral values of every segment.
#include "input/flow.hpp"

#include <cmath>
#include <string>

#include "fortio/write.hpp"
#include "reports.hpp"
#include "input/input.hpp"
#include "input/record.hpp"

using fortio::Layout;

namespace {

// One 500-column line holds 38 whole 13-column fields.
constexpr int MAX_VALUES_PER_LINE = 38;

// Built on first use and shared by the steady and unsteady readers. The repeat count of 70 is not
// the limit: 38 fields take 494 of the 500 columns.
const Layout& values_in() {
    static const Layout layout("(70D13.5)");
    return layout;
}

const Layout& concentration_heading() {
    static const Layout layout(
        "(//,10X,'Initial Lateral Inflow Concentrations, Solute #',         I3,/,10X,51('-'))");
    return layout;
}

// Reads `n` values of one line of a flow set into x(1..n): `quantity` at the flow locations.
void read_values(RunState& rs, std::string& line, double* x, int n, const char* quantity,
                 const char* unit) {
    // x points at element 1 of a one-based array, so x[0] receives the value of the first
    // location. The array must already have room for n values.
    Record record = next_record(rs, rs.units.flow, line, values_in());
    for (int k = 0; k < n; ++k) x[k] = record.real(quantity, unit);
}

// Runs before NFLOW is used to size arrays or to read values. A count of 39 is refused even when
// MAXFLOWLOC allows it, because 39 fields would need 507 columns.
void check_flow_count(RunState& rs) {
    static const Layout too_few(
        "(//,2X,'Error: An unsteady flow file must give at least 2 flow locations.',//,10X,"
        "'Number of Flow Locations Specified : ',I5,//)");
    static const Layout too_many(
        "(//,2X,'Error: The number of flow locations exceeds the number of values',/,2X,'that "
        "fit on one 500-column input line.',//,10X,'Number of Flow Locations Specified : ',I5,/,"
        "10X,'Maximum number per line            : ',I5,//)");
    if (rs.NFLOW > rs.lim.MAXFLOWLOC) error(rs, CountCode::FlowLocations, rs.NFLOW, rs.lim.MAXFLOWLOC);
    // One location is read and then rejected where the grid is placed
    // (the last-location report of error2); no location at all leaves nothing to read.
    if (rs.NFLOW < 1) fatal_input(rs, fortio::format(too_few, rs.NFLOW));
    // Values past column 500 would read as blanks, that is as zero flow.
    if (rs.NFLOW > MAX_VALUES_PER_LINE)
        fatal_input(rs, fortio::format(too_many, rs.NFLOW, MAX_VALUES_PER_LINE));
}

// A main-channel area that is zero or negative has no transport solution.
void check_area(RunState& rs, double area, std::string_view where, int number) {
    static const Layout not_positive(
        "(//,2X,'Error: The main-channel area must be greater than zero.',//,2X,'Flow File "
        "Line           : ',I5,/,2X,A,' : ',I5,/,2X,'Area Specified           : ',1PE16.8,//)");
    // Written as a negation so that NaN is rejected too. The report takes the line number from the
    // flow file's present position, so the check must come before another record is read.
    if (!(area > 0.0))
        fatal_input(rs, fortio::format(not_positive, static_cast<int>(rs.units.flow.lineno), where,
                                       number, area));
}

// The channel flows computed for the segments must be finite numbers.
void check_segment_flows(RunState& rs) {
    static const Layout not_finite(
        "(//,2X,'Error: The channel flow of a segment is not a finite number:',/,2X,'the flows "
        "of the flow file are too large.',//,2X,'Segment Number : ',I5,//)");
    // Finite input can still overflow when flows are added or interpolated: 1e308 plus 1e308 is
    // infinite. The first such segment is reported.
    for (int i = 1; i <= rs.NSEG; ++i)
        if (!std::isfinite(rs.q(i))) fatal_input(rs, fortio::format(not_finite, i));
}

}  // namespace

// Reads the flow interval and hands over to the steady or the unsteady reader. Both leave QSTART
// set, but neither computes the channel flow of the segments: that is left to flowinit for steady
// flow and to qweights and qainit for flow sets.
void inputq(RunState& rs) {
    static const Layout qstep_in("(D13.5)");
    static const Layout heading("(///,10X,'Flow and Area Data',/,10X,18('-'))");
    static const Layout option_echo("(10X,'Flow Option                              : ',2X,A8)");
    static const Layout qstep_echo("(10X,'Flow interval                       [hr] : ',1PE13.5)");
    static const Layout initial_heading("(//,10X,'Initial Flow and Area Values',/,10X,28('-'),/)");
    std::ostream& echo = rs.units.echo;
    std::string line;

    rs.QSTEP = next_record(rs, rs.units.flow, line, qstep_in).real("Flow Interval {QSTEP}", "hours");
    fortio::write(echo, heading);
    const bool steady = rs.QSTEP == 0.0;
    // Both words are padded to the eight characters of the A8 field.
    fortio::write(echo, option_echo, steady ? "Steady  " : "Unsteady");
    fortio::write(echo, qstep_echo, rs.QSTEP);
    fortio::write(echo, initial_heading);
    if (steady) {
        qsteady(rs);
    } else {
        qunsteady(rs);
        // Location 1 stands for the upstream boundary, as qweights insists that it lies at XSTART.
        rs.QSTART = rs.qloc(1);
    }
}

// Reads one record per reach, stores its values on the first segment of the reach and lets
// fill_reach carry them to the others. The lateral flows must be in place before flowinit adds
// them up.
void qsteady(RunState& rs) {
    static const Layout qstart_echo("(10X,'Flowrate at Upstream Boundary    [L^3/sec]: ',1PE13.5)");
    static const Layout reach_heading(
        "(//,20X,'Lateral         Lateral         X-sect.',           /,10X,                   "
        "                                        'Reach     Inflow          Outflow         "
        "Area',                  /,10X,                                                        "
        "   'No.       [L^3/s-L]       [L^3/s-L]       [L^2]',                 /,10X,55('-'))");
    static const Layout reach_line("(10X,I5,1P,3(5X,E11.5))");
    static const Layout concentration_columns(
        "(21X,'Inflow',/,10X,'Reach      Concent.',/,10X,            'No.        [mass/L^3]',/,"
        "10X,23('-'))");
    static const Layout concentration_line("(10X,I4,7X,1PE11.5)");
    InputFile& file = rs.units.flow;
    std::ostream& echo = rs.units.echo;
    std::string line;

    rs.QSTART = next_record(rs, file, line, values_in())
                    .real("Flowrate at Upstream Boundary {QSTART}", "L^3/s");
    fortio::write(echo, qstart_echo, rs.QSTART);

    fortio::write(echo, reach_heading);
    for (int j = 1; j <= rs.NREACH; ++j) {
        const int f = first_segment(rs, j);
        Record record = next_record(rs, file, line, values_in());
        const std::string reach = "reach " + std::to_string(j) + ", ";
        rs.qlatin(f) = record.real(reach + "lateral inflow", "L^3/s-L");
        rs.qlatout(f) = record.real(reach + "lateral outflow", "L^3/s-L");
        rs.area(f) = record.real(reach + "main-channel area", "L^2");
        // Checked while the record of this reach is still the last one read, so that the reported
        // line number is right, and before the value is spread over the reach.
        check_area(rs, rs.area(f), "Reach Number            ", j);
        fill_reach(rs, j, {view(rs.qlatin), view(rs.qlatout), view(rs.area)});
        // The concentrations follow the area on the same record, so with two solutes a reach takes
        // five fields.
        for (int s = 1; s <= rs.NSOLUTE; ++s) {
            rs.clatin(f, s) = record.real(reach + "lateral inflow concentration of solute " +
                                          std::to_string(s), "mass/L^3");
            fill_reach(rs, j, {view(rs.clatin, s)});
        }
        fortio::write(echo, reach_line, j, rs.qlatin(f), rs.qlatout(f), rs.area(f));
    }

    // The file is ordered by reach but this table by solute, so it has to wait until the last
    // reach has been read.
    for (int s = 1; s <= rs.NSOLUTE; ++s) {
        fortio::write(echo, concentration_heading(), s);
        fortio::write(echo, concentration_columns);
        for (int j = 1; j <= rs.NREACH; ++j)
            fortio::write(echo, concentration_line, j, rs.clatin(first_segment(rs, j), s));
    }
}

// Reads the locations once and then the first flow set through readq, the reader that also serves
// later sets. Values stay at the flow locations here; qweights must relate these to the grid
// before qainit can fill the segments.
void qunsteady(RunState& rs) {
    static const Layout nflow_in("(I5)");
    static const Layout location_in("(F13.2)");
    static const Layout nflow_echo("(10X,'Number of Flow Locations : ',I3,/)");
    static const Layout location_heading(
        "(10X,'Locations at which Q is Specified',/,10X,33('-'),            /,10X,             "
        "                                               'Flow           Channel          "
        "Lateral          Area',/,        10X,'Location       Flow             Inflow',/,10X,  "
        "             '   [L]         [L^3/sec]        [L^3/s-L]        [L^2]',         /,10X,"
        "63('-'))");
    static const Layout location_line("(8X,F12.3,1P,3(5X,E12.6))");
    static const Layout concentration_columns(
        "(10X,'Flow             Inflow',/,10X,                              'Location         "
        "Concent.',/,10X,                                '  [L]            [mass/L^3]',/,10X,"
        "30('-'))");
    static const Layout concentration_line("(8X,F12.3,7X,1PE11.5)");
    InputFile& file = rs.units.flow;
    std::ostream& echo = rs.units.echo;
    auto& flowloc = rs.flowloc;
    std::string line;

    rs.NFLOW = next_record(rs, file, line, nflow_in).integer("Number of Flow Locations {NFLOW}");
    fortio::write(echo, nflow_echo, rs.NFLOW);
    // Must precede the sizing below, which relies on a count of at least 1.
    check_flow_count(rs);
    size_flow_locations(rs, rs.NFLOW, rs.NSOLUTE);

    for (int J = 1; J <= rs.NFLOW; ++J)
        flowloc(J) = next_record(rs, file, line, location_in)
                         .real("flow location " + std::to_string(J), "L");
    // Equal neighbours pass, so two locations at the same distance can describe a sudden change in
    // flow or area.
    for (int J = 2; J <= rs.NFLOW; ++J)
        if (flowloc(J - 1) > flowloc(J)) error2(rs, ValueCode::FlowLocationOrder, flowloc(J - 1), flowloc(J));

    readq(rs);

    fortio::write(echo, location_heading);
    for (int J = 1; J <= rs.NFLOW; ++J)
        fortio::write(echo, location_line, flowloc(J), rs.qloc(J), rs.qlatloc(J), rs.arealoc(J));
    for (int s = 1; s <= rs.NSOLUTE; ++s) {
        fortio::write(echo, concentration_heading(), s);
        fortio::write(echo, concentration_columns);
        for (int J = 1; J <= rs.NFLOW; ++J)
            fortio::write(echo, concentration_line, flowloc(J), rs.clatloc(J, s));
    }
}

// Reads one flow set: a line of lateral inflows, one of channel flows, one of areas, then one of
// concentrations per solute. The previous set is overwritten at the locations, while the segments
// keep their old values until qainit runs.
void readq(RunState& rs) {
    std::string& line = rs.work.line;
    const int NFLOW = rs.NFLOW;

    read_values(rs, line, rs.qlatloc.data(), NFLOW, "flow set, lateral inflow", "L^3/s-L");
    read_values(rs, line, rs.qloc.data(), NFLOW, "flow set, channel flow", "L^3/s");
    read_values(rs, line, rs.arealoc.data(), NFLOW, "flow set, main-channel area", "L^2");
    // The areas are checked before the concentration lines are read, so that the line number in a
    // report is that of the area line.
    for (int J = 1; J <= NFLOW; ++J) check_area(rs, rs.arealoc(J), "Flow Location Number    ", J);
    // The entry past the end repeats the last value because qainit reads location k+1 when
    // location k falls inside a segment, and k can be NFLOW. The concentrations below get the same
    // extra entry.
    rs.qlatloc(NFLOW + 1) = rs.qlatloc(NFLOW);
    for (int s = 1; s <= rs.NSOLUTE; ++s) {
        read_values(rs, line, rs.clatloc.column(s), NFLOW,
                    "flow set, lateral inflow concentration", "mass/L^3");
        rs.clatloc(NFLOW + 1, s) = rs.clatloc(NFLOW, s);
    }
    // Sets after the first: a flux boundary is divided by the new upstream
    // flow (zero has its report where the change is made).
    if (rs.IBOUND == BoundaryOption::Flux) check_flux_flow(rs, rs.qloc(1), rs.JBOUND);
}

// Works out, from distances alone, which two locations enclose each segment centre and with what
// weight. No flow value enters, so the results hold for later flow sets as long as the grid and
// the locations stay the same.
void qweights(RunState& rs) {
    const auto& flowloc = rs.flowloc;
    const auto& dist = rs.dist;
    const auto& deltax = rs.deltax;
    const int NFLOW = rs.NFLOW, NSEG = rs.NSEG;

    // An exact comparison: the first location has to be given as the same number as XSTART.
    if (flowloc(1) != rs.XSTART) error2(rs, ValueCode::FirstFlowLocation, flowloc(1), rs.XSTART);
    // Guarantees a location at or beyond the last centre. It also turns away a file with a single
    // location, which the test above ties to XSTART, before flowloc(2) is read.
    if (dist(NSEG) > flowloc(NFLOW)) error2(rs, ValueCode::LastFlowLocation, flowloc(NFLOW), dist(NSEG));

    // k starts at 2 so that k-1 exists, and it is never set back: centres and locations both
    // ascend, so one pass serves all segments.
    int k = 2;
    for (int i = 1; i <= NSEG; ++i) {
        while (dist(i) >= flowloc(k) && k < NFLOW) ++k;
        rs.qindex(i) = k;
        // Distances are in segment lengths, so a value below 0.5 means that the location lies
        // inside the segment. With a centre at 105 and a length of 10, a location at 108 gives
        // dsdist 0.3.
        rs.dsdist(i) = (flowloc(k) - dist(i)) / deltax(i);
        rs.usdist(i) = (dist(i) - flowloc(k - 1)) / deltax(i);
        // The weight is the fraction of the way from location k-1 to k: a centre at 125 between
        // 100 and 200 gives 0.25. Since k has moved past locations at or before the centre, two
        // coinciding locations do not end up as the divisor.
        if (dist(i) >= flowloc(k))
            rs.qwt(i) = 1.0;  // the centre lies on the last location
        else
            rs.qwt(i) = (dist(i) - flowloc(k - 1)) / (flowloc(k) - flowloc(k - 1));
    }
}

// Carries the current flow set to segments 1..last, using the weights of qweights. Flow and area
// vary linearly between locations, whereas the lateral values are constant over a stretch: those
// of location k apply from k-1 down to k.
void qainit(RunState& rs, int last) {
    const auto& qloc = rs.qloc;
    const auto& arealoc = rs.arealoc;
    const auto& qlatloc = rs.qlatloc;
    const auto& clatloc = rs.clatloc;

    for (int i = 1; i <= last; ++i) {
        const int k = rs.qindex(i);
        const double qwt = rs.qwt(i), usdist = rs.usdist(i), dsdist = rs.dsdist(i);
        // Flows of 2 and 6 with a weight of 0.25 give 3.
        rs.q(i) = qloc(k - 1) + qwt * (qloc(k) - qloc(k - 1));
        rs.area(i) = arealoc(k - 1) + qwt * (arealoc(k) - arealoc(k - 1));
        // A location inside the segment splits it between two stretches, so the lateral values of
        // both are mixed. At usdist 0.3 the split is 0.2 of the length upstream of the location
        // and 0.8 downstream. If both k-1 and k lie inside, this branch is the one taken.
        if (usdist < 0.5) {
            // location k-1 lies inside the segment
            rs.qlatin(i) = wtavg(usdist, qlatloc(k - 1), qlatloc(k));
            for (int s = 1; s <= rs.NSOLUTE; ++s)
                rs.clatin(i, s) = wtavg(usdist, clatloc(k - 1, s), clatloc(k, s));
        } else if (dsdist < 0.5) {
            // location k lies inside the segment
            rs.qlatin(i) = wtavg(dsdist, qlatloc(k + 1), qlatloc(k));
            for (int s = 1; s <= rs.NSOLUTE; ++s)
                rs.clatin(i, s) = wtavg(dsdist, clatloc(k + 1, s), clatloc(k, s));
        } else {
            // The segment lies wholly between the two locations and takes the values of the
            // downstream one unmixed.
            rs.qlatin(i) = qlatloc(k);
            for (int s = 1; s <= rs.NSOLUTE; ++s) rs.clatin(i, s) = clatloc(k, s);
        }
    }
    // Looks at all NSEG segments, including any beyond `last`, with the flow they hold at that
    // moment.
    check_segment_flows(rs);
}

// Steady flow: builds the flow at each segment centre from QSTART by adding the net lateral inflow
// on the way down. Each value depends on the one upstream, so the order of the loop matters.
void flowinit(RunState& rs) {
    auto& q = rs.q;
    const auto& deltax = rs.deltax;
    const auto& qlatin = rs.qlatin;
    const auto& qlatout = rs.qlatout;

    // From the boundary to the first centre is half a segment. With QSTART 1, a length of 10 and a
    // net inflow of 0.01, q(1) is 1.05.
    q(1) = rs.QSTART + 0.5 * deltax(1) * (qlatin(1) - qlatout(1));
    // From centre to centre the water crosses half of each neighbour, which may differ in length
    // and inflow. Continuing the example with an equal second segment, q(2) is 1.05 + 0.5 * (0.1 +
    // 0.1) = 1.15.
    for (int i = 2; i <= rs.NSEG; ++i)
        q(i) = q(i - 1) + 0.5 * ((qlatin(i - 1) - qlatout(i - 1)) * deltax(i - 1) +
                                 (qlatin(i) - qlatout(i)) * deltax(i));
    check_segment_flows(rs);
}
