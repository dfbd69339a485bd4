// The parameter file in its fixed order; the simulation control and the
// reach table are read here.
#include "input/input.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "fortio/write.hpp"
#include "reports.hpp"
#include "input/flow.hpp"
#include "input/record.hpp"

using fortio::Layout;

namespace {

// TSTEP below this value makes the run a steady-state run.
constexpr double STEADY_TSTEP = 1e-10;

// Segment lengths whose squares (the grid factors) are ordinary finite numbers.
constexpr double MIN_SEGMENT_LENGTH = 1e-100;
// The squares run from 1e-200 to 1e200, well inside the normal double range of about 2.2e-308 to
// 1.8e308. A wider range here would let the square of a length underflow or overflow.
constexpr double MAX_SEGMENT_LENGTH = 1e100;

// NSTEP: the print interval in time steps, rounded half away from zero, at least 1.
int derive_nstep(RunState& rs) {
    static const Layout out_of_range(
        "(//,2X,'Error: The print interval divided by the time step lies outside',/,2X,'the "
        "range of a 32-bit integer.',//,2X,'Requested Print Interval {PSTEP} : ',1PE16.8,/,2X,"
        "'Integration Time Step {TSTEP}    : ',1PE16.8,//)");
    // A zero step would make the quotient infinite or NaN. It counts as steady state, where the
    // interval is not used, so 1 is a harmless result.
    if (rs.TSTEP == 0.0) return 1;
    // PSTEP 1.25 with TSTEP 0.5 gives 2.5, which rounds to 3, so the interval is then 1.5 hours
    // and not the 1.25 requested.
    const double nearest = std::round(rs.PSTEP / rs.TSTEP);
    // The test is made on the double because converting a value outside the int range is undefined
    // behaviour. Both int limits are exact as doubles, so the comparisons lose nothing at the
    // ends.
    const bool fits = std::isfinite(nearest) && nearest >= std::numeric_limits<int>::min() &&
                      nearest <= std::numeric_limits<int>::max();
    // PSTEP 1 with TSTEP 1e-12 gives 1e12, which does not fit, but the step is below STEADY_TSTEP
    // and the result is 1. PSTEP 10 with TSTEP 1e-9 gives 1e10 in a dynamic run and is fatal.
    if (!fits) {
        // A steady-state run never uses NSTEP, so only a dynamic run needs the quotient.
        if (rs.TSTEP < STEADY_TSTEP) return 1;
        fatal_input(rs, fortio::format(out_of_range, rs.PSTEP, rs.TSTEP));
    }
    // The conversion relies on the range test above and on fatal_input not returning.
    const int nstep = static_cast<int>(nearest);
    // PSTEP 0.1 with TSTEP 0.5 gives 0.2, which rounds to 0 and is raised to 1. A quotient below
    // zero is raised in the same way.
    return nstep < 1 ? 1 : nstep;
}

}  // namespace

void refuse_negative(RunState& rs, std::string_view what, std::string_view why, int reach,
                     int solute, double value) {
    static const Layout of_reach(
        "(//,2X,'Error: The ',A,' must not be negative:',/,2X,A,'.',//,10X,'Reach Number    : ',"
        "I5,/,10X,'Value Specified : ',1PE16.8,//)");
    static const Layout of_solute(
        "(//,2X,'Error: The ',A,' must not be negative:',/,2X,A,'.',//,10X,'Solute Number   : ',"
        "I5,/,10X,'Reach Number    : ',I5,/,10X,'Value Specified : ',1PE16.8,//)");
    // Zero passes, and so does negative zero, because -0.0 < 0.0 is false.
    if (!(value < 0.0)) return;
    // Solute numbers start at 1, so a caller passes 0 for a value that belongs to a reach alone,
    // as check_reach does. The arguments must follow the fields of the chosen layout: the solute
    // comes before the reach in of_solute.
    fatal_input(rs, solute > 0 ? fortio::format(of_solute, what, why, solute, reach, value)
                               : fortio::format(of_reach, what, why, reach, value));
}

void check_time(RunState& rs, std::string_view name, double time) {
    static const Layout too_late(
        "(//,2X,'Error: A time must lie closer to zero than 9.99E+101 hours,',/,2X,'the time "
        "that stands for never in the change schedule.',//,2X,A,' [hr] : ',1PE16.8,//)");
    // The comparison is negated so that a NaN, for which every ordering test is false, is refused
    // too. A time exactly at NEVER_TIME is also refused.
    if (!(std::fabs(time) < NEVER_TIME)) fatal_input(rs, fortio::format(too_late, name, time));
}

void input(RunState& rs) {
    // The blocks follow one another in one file, so the order of these calls is the order of the
    // file. Later blocks also build on earlier ones: input2 starts its distances at XSTART from
    // input1, and input3 sizes the solute arrays with NSEG from input2.
    input1(rs);
    input2(rs);
    input3(rs);
    // With the option at 0 no record is read for the block, so the parameter file must then go
    // straight on to the next one. The same holds for ISORB.
    if (rs.IDECAY == 1) input4(rs);
    if (rs.ISORB == 1) input5(rs);
    // The print locations are placed on the grid, so this must come after input2 has set the
    // segments.
    input6(rs);
    // The flow file comes before the boundary conditions: a flux boundary is divided by QSTART.
    inputq(rs);
    input7(rs);
}

void input1(RunState& rs) {
    static const Layout title_in("(A80)");
    static const Layout i5("(I5)");
    static const Layout d13_5("(D13.5)");
    static const Layout title_echo("(///,10X,'Input Data',/,10X,10('-'),//,10X,A80,//,10X)");
    static const Layout prtopt_echo("(10X,'Print Option                              : ',I5)");
    static const Layout pstep_echo("(10X,'Requested Print Interval              [hr]: ',1PE13.5)");
    static const Layout tstep_echo("(10X,'Integration Time Step                 [hr]: ',1PE13.5)");
    static const Layout tstart_echo("(10X,'Starting Time                         [hr]: ',1PE13.5)");
    static const Layout tfinal_echo("(10X,'Ending Time                           [hr]: ',1PE13.5)");
    static const Layout xstart_echo("(10X,'Starting Distance                      [L]: ',1PE13.5)");
    static const Layout dsbound_echo("(10X,'Downstream Boundary Condition [mass/L^2-s]: ',1PE13.5)");
    static const Layout type_echo("(10X,'Simulation Type  [dynamic or steady-state]:  ',A12)");
    InputFile& file = rs.units.param;
    std::ostream& echo = rs.units.echo;
    std::string line;

    // The title is copied into a string of its own, because line is handed to each later read as
    // well.
    rs.TITLE = std::string(next_record(rs, file, line, title_in).text("Title"));
    fortio::write(echo, title_echo, rs.TITLE);

    rs.PRTOPT = next_record(rs, file, line, i5).integer("Print Option {PRTOPT}");
    // The value is echoed before it is checked, so a refused option has already been written to
    // the echo when error3 reports it.
    fortio::write(echo, prtopt_echo, rs.PRTOPT);
    if (rs.PRTOPT < 1 || rs.PRTOPT > 2) error3(rs, OptionCode::PrintOption, rs.PRTOPT);

    rs.PSTEP = next_record(rs, file, line, d13_5).real("Requested Print Interval {PSTEP}", "hours");
    fortio::write(echo, pstep_echo, rs.PSTEP);
    rs.TSTEP = next_record(rs, file, line, d13_5).real("Integration Time Step {TSTEP}", "hours");
    fortio::write(echo, tstep_echo, rs.TSTEP);
    // A TSTEP too large for the schedule gets through here, since its quotient with an ordinary
    // PSTEP rounds to 0 and gives 1. It is refused by check_time below.
    rs.NSTEP = derive_nstep(rs);

    rs.TSTART = next_record(rs, file, line, d13_5).real("Starting Time {TSTART}", "hours");
    rs.TIME = rs.TSTART;
    fortio::write(echo, tstart_echo, rs.TSTART);
    rs.TFINAL = next_record(rs, file, line, d13_5).real("Ending Time {TFINAL}", "hours");
    fortio::write(echo, tfinal_echo, rs.TFINAL);
    // The three times are checked once all of them are echoed. The trailing blanks bring each name
    // to 29 characters, so the value stands in the same column of the report whichever time is
    // refused.
    check_time(rs, "Integration Time Step {TSTEP}", rs.TSTEP);
    check_time(rs, "Starting Time {TSTART}       ", rs.TSTART);
    check_time(rs, "Ending Time {TFINAL}         ", rs.TFINAL);

    rs.XSTART = next_record(rs, file, line, d13_5).real("Starting Distance {XSTART}", "L");
    rs.DSBOUND = next_record(rs, file, line, d13_5).real("Downstream Boundary Condition {DSBOUND}", "mass/L^2-s");
    fortio::write(echo, xstart_echo, rs.XSTART);
    fortio::write(echo, dsbound_echo, rs.DSBOUND);

    // This is the same threshold as in derive_nstep, so the echoed type agrees with the way NSTEP
    // was chosen. A zero or negative step is echoed as steady state.
    fortio::write(echo, type_echo, rs.TSTEP < STEADY_TSTEP ? "Steady-State" : "Dynamic");
}

namespace {

// Per-reach values kept only while the reach table is read and echoed.
struct ReachTable {
    // Each array has one entry per reach, indexed from 1 like the reach numbers. The values wait
    // here because the segment arrays cannot be sized until the last reach line has given the
    // total.
    explicit ReachTable(int nreach)
        : rchseg(nreach), rchlen(nreach), disp(nreach), area2(nreach), alpha(nreach) {}
    Array1<int> rchseg;      // segments of each reach
    Array1<double> rchlen;   // length of each reach
    // the values given to the segments of each reach once all are read
    Array1<double> disp, area2, alpha;
};

// NREACH, its echo and its checks.
void read_reach_count(RunState& rs, std::string& line) {
    static const Layout i5("(I5)");
    static const Layout nreach_echo("(///,10X,'Number of Reaches  : ',I5,//)");
    static const Layout no_reach(
        "(//,2X,'Error: The number of reaches must be at least 1.',//,10X,'Number of Reaches "
        "Specified : ',I5,//)");
    rs.NREACH = next_record(rs, rs.units.param, line, i5).integer("Number of Reaches {NREACH}");
    fortio::write(rs.units.echo, nreach_echo, rs.NREACH);
    if (rs.NREACH > rs.lim.MAXREACH) error(rs, CountCode::Reaches, rs.NREACH, rs.lim.MAXREACH);
    if (rs.NREACH < 1) fatal_input(rs, fortio::format(no_reach, rs.NREACH));
    // Sizing follows both checks, so a count below 1 or above MAXREACH does not get this far. It
    // must precede read_reaches, which writes the per-reach members.
    size_reaches(rs, rs.NREACH);
}

// The checks of reach j as read: its storage area, the segment total so
// far, its segment count, its length and the segment length it gives.
void check_reach(RunState& rs, int j, const ReachTable& t, double area2) {
    static const Layout no_segment(
        "(//,2X,'Error: Every reach must hold at least 1 segment.',//,10X,'Reach Number         "
        "        : ',I5,/,10X,'Number of Segments Specified : ',I5,//)");
    static const Layout no_length(
        "(//,2X,'Error: The length of a reach must be greater than zero.',//,10X,'Reach Number  "
        "         : ',I5,/,10X,'Reach Length Specified : ',1PE16.8,//)");
    static const Layout bad_length(
        "(//,2X,'Error: The segment length of a reach lies outside the range',/,2X,'that the "
        "grid factors can hold.',//,10X,'Reach Number           : ',I5,/,10X,'Segment Length "
        "[L]     : ',1PE16.8,/,10X,'Allowed Range      [L] : ',1PE9.2,' to ',1PE9.2,//)");
    // The negated test refuses a NaN as well as zero and negative areas.
    if (!(area2 > 0.0)) error2(rs, ValueCode::StorageArea, area2);
    // The 0 in the solute place marks a value that belongs to the reach alone, so the report
    // leaves out the solute number.
    refuse_negative(rs, "dispersion coefficient", "negative dispersion concentrates solute without "
                    "bound and has no physical meaning", j, 0, t.disp(j));
    refuse_negative(rs, "storage-zone exchange coefficient", "a negative exchange rate drives "
                    "solute against the concentration difference, without bound", j, 0, t.alpha(j));
    // The running total is tested at every reach, so it cannot grow far past the limit. With a
    // MAXSEG of 500, reaches of 300 and 250 segments stop the run at reach 2, where the total is
    // 550.
    if (rs.endseg[j] > rs.lim.MAXSEG) error(rs, CountCode::Segments, rs.endseg[j], rs.lim.MAXSEG);
    // At least one segment per reach keeps endseg strictly ascending, so the first segment of a
    // reach does not lie beyond its last. It also keeps the division below from having a zero
    // divisor.
    if (t.rchseg(j) < 1) fatal_input(rs, fortio::format(no_segment, j, t.rchseg(j)));
    // A reach of no length gives segments of no length, and every
    // difference quotient of the solver would divide by zero.
    if (!(t.rchlen(j) > 0.0)) fatal_input(rs, fortio::format(no_length, j, t.rchlen(j)));
    // A reach of length 100 with 5 segments gives 20. The range test that follows also refuses an
    // infinite quotient.
    const double length = t.rchlen(j) / t.rchseg(j);
    if (!(length >= MIN_SEGMENT_LENGTH && length <= MAX_SEGMENT_LENGTH))
        fatal_input(rs, fortio::format(bad_length, j, length, MIN_SEGMENT_LENGTH,
                                       MAX_SEGMENT_LENGTH));
}

// The reach lines, each checked and echoed in the reach information table;
// then NSEG, the segment arrays sized for it, and the values of each reach
// given to every segment of it.
void read_reaches(RunState& rs, std::string& line, ReachTable& t) {
    static const Layout reach_in("(I5,4F13.0)");
    static const Layout info_heading(
        "(10X,'Reach Information',/,10X,17('-'),//,10X,'Reach   Start    End    Start           "
        "End',/,10X,'No.     Seg.     Seg.   Distance [L]    Distance [L]',/,10X,52('-'))");
    static const Layout info_line("(10X,3(I5,3X),F9.3,7X,F9.3)");
    auto& endseg = rs.endseg;

    // The zero entry lets reach 1 go through the same formulas as the others: first_segment gives
    // 0 + 1 = 1, and the running total starts from nothing.
    endseg[0] = 0;
    double start = rs.XSTART;
    fortio::write(rs.units.echo, info_heading);
    for (int j = 1; j <= rs.NREACH; ++j) {
        // The fields are taken from the record in the order in which they stand in the line, so
        // the calls below must not be reordered.
        Record record = next_record(rs, rs.units.param, line, reach_in);
        const std::string reach = "reach " + std::to_string(j) + ", ";
        t.rchseg(j) = record.integer(reach + "number of segments");
        t.rchlen(j) = record.real(reach + "reach length");
        t.disp(j) = record.real(reach + "dispersion coefficient");
        t.area2(j) = record.real(reach + "storage-zone area");
        t.alpha(j) = record.real(reach + "storage-zone exchange coefficient");
        // Reaches of 5 and 3 segments give endseg 5 and 8, so reach 2 holds segments 6 to 8. The
        // total must be set before check_reach, which tests it.
        endseg[j] = endseg[j - 1] + t.rchseg(j);
        check_reach(rs, j, t, t.area2(j));

        // The end of one reach is the start of the next. From XSTART 0, lengths of 100 and 50 put
        // reach 2 between 100 and 150. A reach gets its table line after it has passed
        // check_reach.
        const double end = start + t.rchlen(j);
        fortio::write(rs.units.echo, info_line, j, first_segment(rs, j), endseg[j], start, end);
        start = end;
    }
    rs.NSEG = endseg[rs.NREACH];
    // The segment arrays are sized here, when the total is known and within MAXSEG, and must be
    // sized before the loop below writes to them.
    size_segments(rs, rs.NSEG);
    for (int j = 1; j <= rs.NREACH; ++j) {
        const int f = first_segment(rs, j);
        rs.disp(f) = t.disp(j);
        rs.area2(f) = t.area2(j);
        rs.alpha(f) = t.alpha(j);
        // This is the quotient that check_reach has already found to be in range.
        rs.deltax(f) = t.rchlen(j) / t.rchseg(j);
        // The first segment must be set in all four arrays before this call, which copies from it.
        fill_reach(rs, j, {view(rs.deltax), view(rs.disp), view(rs.area2), view(rs.alpha)});
    }
}

// The reach parameter and storage parameter tables of the echo.
void echo_reach_parameters(RunState& rs, const ReachTable& t) {
    static const Layout param_heading(
        "(//,10X,'Reach Parameters',/,10X,16('-'),//,10X,'Reach  No.     Reach         Segment  "
        "    Dispersion',/,10X,'No.    Segs.   Length [L]    Length [L]   Coeff.[L^2/s]',/,10X,"
        "56('-'))");
    static const Layout param_line("(9X,I5,3X,I5,2(1X,F12.3),2X,1PE13.5)");
    static const Layout storage_heading(
        "(//,10X,'Storage Parameters',/,10X,18('-'),/,17X,'Storage      Storage',/,10X,'Reach  "
        "Zone Area    Rate',/,10X,'No.    [L^2]        [/sec]',/,10X,33('-'))");
    static const Layout storage_line("(10X,I5,2(2X,1PE11.5))");
    std::ostream& echo = rs.units.echo;
    fortio::write(echo, param_heading);
    for (int j = 1; j <= rs.NREACH; ++j) {
        const int f = first_segment(rs, j);
        // The count and the reach length come from the table, since they are not kept per segment.
        // The segment length and dispersion are read back from the segment arrays, so the echo
        // shows the stored values.
        fortio::write(echo, param_line, j, t.rchseg(j), t.rchlen(j), rs.deltax(f), rs.disp(f));
    }
    fortio::write(echo, storage_heading);
    for (int j = 1; j <= rs.NREACH; ++j) {
        const int f = first_segment(rs, j);
        fortio::write(echo, storage_line, j, rs.area2(f), rs.alpha(f));
    }
}

}  // namespace

void fill_reach(const RunState& rs, int j, std::initializer_list<View1<double>> arrays) {
    // With endseg 5 and 8, reach 2 copies x(6) into x(7) and x(8). In a reach of one segment f
    // equals last and nothing is copied.
    const int f = first_segment(rs, j), last = rs.endseg[j];
    for (const View1<double>& x : arrays)
        for (int i = f + 1; i <= last; ++i) x(i) = x(f);
}

void input2(RunState& rs) {
    static const Layout nseg_echo("(///,10X,'Number of Spatial Segments    : ',I4)");
    static const Layout one_segment(
        "(//,2X,'Error: The stream must hold at least 2 segments.',//,10X,'Number of Segments "
        "Specified : ',I5,//)");
    std::string line;

    read_reach_count(rs, line);
    // The table is built after read_reach_count has refused a count below 1, so its arrays have at
    // least one entry.
    ReachTable table(rs.NREACH);
    read_reaches(rs, line, table);
    fortio::write(rs.units.echo, nseg_echo, fortio::whole(rs.NSEG));
    // The placement of print locations and the solver's end conditions need two segment centres.
    if (rs.NSEG < 2) fatal_input(rs, fortio::format(one_segment, rs.NSEG));
    // A single reach of 1 segment passes check_reach but is stopped by the test of the total
    // above, so these tables are written for a stream of 2 segments or more.
    echo_reach_parameters(rs, table);
}

void input3(RunState& rs) {
    static const Layout record_in("(3I5)");
    static const Layout nsolute_echo("(///,10X,'Number of Solutes: ',I3)");
    static const Layout idecay_echo("(10X,'Decay Option     : ',I3)");
    static const Layout isorb_echo("(10X,'Sorption Option  : ',I3)");
    static const Layout no_solute(
        "(//,2X,'Error: The number of solutes must be at least 1.',//,10X,'Number of Solutes "
        "Specified : ',I5,//)");
    std::ostream& echo = rs.units.echo;
    std::string line;

    Record record = next_record(rs, rs.units.param, line, record_in);
    rs.NSOLUTE = record.integer("Number of Solutes {NSOLUTE}");
    rs.IDECAY = record.integer("Decay Option {IDECAY}");
    rs.ISORB = record.integer("Sorption Option {ISORB}");
    fortio::write(echo, nsolute_echo, rs.NSOLUTE);
    fortio::write(echo, idecay_echo, rs.IDECAY);
    fortio::write(echo, isorb_echo, rs.ISORB);
    // All three values are read and echoed before the first check, so the echo holds the whole
    // record even when one of them is refused.
    if (rs.NSOLUTE > rs.lim.MAXSOLUTE) error(rs, CountCode::Solutes, rs.NSOLUTE, rs.lim.MAXSOLUTE);
    if (rs.IDECAY < 0 || rs.IDECAY > 1) error3(rs, OptionCode::Decay, rs.IDECAY);
    if (rs.ISORB < 0 || rs.ISORB > 1) error3(rs, OptionCode::Sorption, rs.ISORB);
    if (rs.NSOLUTE < 1) fatal_input(rs, fortio::format(no_solute, rs.NSOLUTE));
    // This needs NSEG from input2 and an accepted NSOLUTE. It must come before input4 and input5,
    // which store by segment and solute.
    size_solutes(rs, rs.NSEG, rs.NSOLUTE);
}

namespace {

// The lines of a per-reach table given for each solute, solute after
// solute: store(record, name, i, j, f) takes the line of solute i and reach
// j, whose first segment is f; `name` begins the names of its fields.
template <class Store>
void read_solute_reach_lines(RunState& rs, const Layout& record_in, Store store) {
    std::string line;
    // The reach runs fastest. With 2 solutes and 3 reaches, the fourth line belongs to solute 2,
    // reach 1.
    for (int i = 1; i <= rs.NSOLUTE; ++i)
        for (int j = 1; j <= rs.NREACH; ++j) {
            Record record = next_record(rs, rs.units.param, line, record_in);
            // The prefix, such as "solute 2, reach 1, ", ends in a comma and a blank so that store
            // can append the name of the field directly.
            store(record, "solute " + std::to_string(i) + ", reach " + std::to_string(j) + ", ",
                  i, j, first_segment(rs, j));
        }
}

// One echo table per solute i: `heading` with i, then row(i, j, f) for each
// reach j, whose first segment is f.
template <class Row>
void echo_solute_tables(RunState& rs, const Layout& heading, Row row) {
    // The tables are written in a pass of their own after all lines are read, so a fatal report
    // during reading leaves none of them in the echo.
    for (int i = 1; i <= rs.NSOLUTE; ++i) {
        fortio::write(rs.units.echo, heading, i);
        for (int j = 1; j <= rs.NREACH; ++j) row(i, j, first_segment(rs, j));
    }
}

}  // namespace

void input4(RunState& rs) {
    static const Layout record_in("(2D13.5)");
    static const Layout heading(
        "(//,10X,'Decay Coefficients, Solute #',I3,/,10X,32('-'),/,27X,'Coefficient',/,10X,"
        "'Reach        Channel       Storage',/,10X,'No.         [/second]     [/second]',/,10X,"
        "36('-'))");
    // In a Fortran format the scale factor 1P holds for the fields after it, so both values are
    // printed with one digit before the point: 0.000025 appears as 2.500E-05.
    static const Layout reach_line("(10X,I5,7X,1P,E9.3,5X,E9.3)");

    read_solute_reach_lines(rs, record_in, [&](Record& record, const std::string& name, int i,
                                               int j, int f) {
        rs.lambda(f, i) = record.real(name + "main-channel decay coefficient", "per second");
        rs.lambda2(f, i) = record.real(name + "storage-zone decay coefficient", "per second");
        // Each view covers one solute, so the copy stays within solute i. The two assignments
        // above must come first, because they set the first segment that is copied.
        fill_reach(rs, j, {view(rs.lambda, i), view(rs.lambda2, i)});
    });
    echo_solute_tables(rs, heading, [&](int i, int j, int f) {
        fortio::write(rs.units.echo, reach_line, j, rs.lambda(f, i), rs.lambda2(f, i));
    });
}

void input5(RunState& rs) {
    static const Layout record_in("(5D13.5)");
    static const Layout heading(
        "(//,10X,'Sorption Parameters, Solute #',I3,/,10X,70('-'),/,19X,'First-order Rate "
        "Coeff.              ','Partition   Background',/,10X,'Reach      Channel     ','Storage "
        "     Rho         Coeff.    S.Z. Conc.',/,10X,'No.       [/second]   [/second]    ',"
        "'[M/L^3]     [L^3/M]     [M/L^3]',/,10X,70('-'))");
    static const Layout reach_line("(10X,I5,2X,5(3X,1PE9.3))");
    // rho is kept per reach and solute for the echo only; the model uses rholam.
    Array2<double> rho(rs.NREACH, rs.NSOLUTE);

    read_solute_reach_lines(rs, record_in, [&](Record& record, const std::string& name, int i,
                                               int j, int f) {
        rs.lamhat(f, i) = record.real(name + "main-channel sorption rate coefficient", "per second");
        rs.lamhat2(f, i) = record.real(name + "storage-zone sorption rate coefficient", "per second");
        rho(j, i) = record.real(name + "accessible sediment {rho}", "M/L^3");
        rs.kd(f, i) = record.real(name + "distribution coefficient {kd}", "L^3/M");
        rs.csback(f, i) = record.real(name + "storage-zone background concentration", "M/L^3");
        const char* rate = "a negative rate drives sorption against the difference from "
                           "equilibrium, without bound";
        // All five fields are read before the first refusal. The reach goes before the solute in
        // these calls, although the report prints the solute first; both are int, so a swap would
        // compile and name the wrong place.
        refuse_negative(rs, "main-channel sorption rate coefficient", rate, j, i, rs.lamhat(f, i));
        refuse_negative(rs, "storage-zone sorption rate coefficient", rate, j, i, rs.lamhat2(f, i));
        refuse_negative(rs, "accessible sediment per volume of water {rho}",
                        "a negative mass of sediment has no physical meaning", j, i, rho(j, i));
        refuse_negative(rs, "distribution coefficient {kd}", "a negative partition between "
                        "sediment and water has no physical meaning", j, i, rs.kd(f, i));
        // The product is formed once the rate and the sediment have passed their checks: a rate of
        // 2E-5 per second and a rho of 4 give 8E-5. It must be set before fill_reach, which
        // spreads it with the other arrays.
        rs.rholam(f, i) = rs.lamhat(f, i) * rho(j, i);
        fill_reach(rs, j, {view(rs.lamhat, i), view(rs.lamhat2, i), view(rs.rholam, i),
                           view(rs.kd, i), view(rs.csback, i)});
    });
    echo_solute_tables(rs, heading, [&](int i, int j, int f) {
        // rho is indexed by reach j, the other arrays by the first segment f. With endseg 5 and 8,
        // reach 2 uses rho(2, i) but kd(6, i).
        fortio::write(rs.units.echo, reach_line, j, rs.lamhat(f, i), rs.lamhat2(f, i), rho(j, i),
                      rs.kd(f, i), rs.csback(f, i));
    });
}
