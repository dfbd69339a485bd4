// Print locations: segment-centre distances and the placement of each
// requested location between two centres.
#include <string>
#include <vector>

#include "fortio/write.hpp"
#include "reports.hpp"
#include "input/input.hpp"
#include "input/record.hpp"

using fortio::Layout;

// Reads one record with the count and the interpolation option, then one record per location, and
// leaves the placing to weights. The echo of the count comes before the checks, so a refused value
// still appears in it.
void input6(RunState& rs) {
    static const Layout count_in("(2I5)");
    static const Layout location_in("(F13.2)");
    static const Layout count_echo(
        "(///,10X,'Number of Print Locations : ',I3,/,10X,'Interpolation Option      : ',I3,/)");
    static const Layout heading(
        "(10X,'Printing Information',/,10X,20('-'),/,10X,'Requested',9X,'Effective'/,10X,"
        "'Print',13X,'Print',/,10X,'Location [L]',6X,'Location [L]',/,10X,30('-'))");
    static const Layout location_line("(10X,F12.3,6X,F12.3)");
    std::string line;

    Record record = next_record(rs, rs.units.param, line, count_in);
    rs.NPRINT = record.integer("Number of Print Locations {NPRINT}");
    rs.IOPT = record.integer("Interpolation Option {IOPT}");
    fortio::write(rs.units.echo, count_echo, fortio::whole(rs.NPRINT), rs.IOPT);
    static const Layout negative(
        "(//,2X,'Error: The number of print locations must not be negative.',//,10X,'Number of "
        "Print Locations Specified : ',I5,//)");
    if (rs.NPRINT > rs.lim.MAXPRINT) error(rs, CountCode::PrintLocations, rs.NPRINT, rs.lim.MAXPRINT);
    if (rs.IOPT != 0 && rs.IOPT != 1) error3(rs, OptionCode::Interpolation, rs.IOPT);
    if (rs.NPRINT < 0) fatal_input(rs, fortio::format(negative, rs.NPRINT));
    size_print(rs, rs.NPRINT);

    // A count of zero gives an empty vector and both loops run no turns.
    std::vector<double> reqloc(rs.NPRINT > 0 ? rs.NPRINT : 0);
    // Each location has its own record. The F13.2 layout implies two decimals, so "1250" without a
    // point reads as 12.50, and Record::real adds a warning for it.
    for (int b = 1; b <= rs.NPRINT; ++b)
        reqloc[b - 1] = next_record(rs, rs.units.param, line, location_in)
                            .real("print location " + std::to_string(b), "L");

    // Needed even with no locations, because weights also fills rs.dist through distance. It may
    // raise entries of reqloc, so the Requested column below shows the raised value.
    weights(rs, reqloc.data());

    fortio::write(rs.units.echo, heading);
    for (int b = 1; b <= rs.NPRINT; ++b)
        fortio::write(rs.units.echo, location_line, reqloc[b - 1], rs.prtloc(b));
}

// Fills rs.dist with the segment centres by a running sum: neighbouring centres lie half of each
// length apart. With XSTART 0 and lengths 10 and 20, the centres are 5 and 20.
void distance(RunState& rs) {
    static const Layout not_increasing(
        "(//,2X,'Error: The distances of the segment centres do not increase:',/,2X,'the "
        "starting distance is too large for the segment lengths.',//,2X,'Starting Distance "
        "{XSTART}             : ',1PE16.8,/,2X,'Segment Number                         : ',I5,/,"
        "2X,'Segment Length                         : ',1PE16.8,//)");
    auto& dist = rs.dist;
    const auto& deltax = rs.deltax;
    dist(1) = rs.XSTART + 0.5 * deltax(1);
    for (int i = 2; i <= rs.NSEG; ++i) dist(i) = dist(i - 1) + 0.5 * (deltax(i - 1) + deltax(i));
    // Equal centres would make the placement weights 0/0.
    if (!(dist(1) > rs.XSTART))
        fatal_input(rs, fortio::format(not_increasing, rs.XSTART, 1, deltax(1)));
    // Written as a negated "greater than" so that NaN fails too. A large start can swallow a step:
    // at 1E17 adding 1 changes nothing in a double.
    for (int i = 2; i <= rs.NSEG; ++i)
        if (!(dist(i) > dist(i - 1)))
            fatal_input(rs, fortio::format(not_increasing, rs.XSTART, i, deltax(i)));
}

// Returns the first i whose centres i and i+1 enclose x, so an x on an inner centre gives the
// lower pair: centres 5, 20, 35 and x = 20 give 1. The last pair is returned untested. NSEG must
// be at least 2 for centre i+1 to exist.
int centre_pair(const Array1<double>& dist, int NSEG, double x) {
    int i = 1;
    while (i < NSEG - 1 && !(dist(i) <= x && x <= dist(i + 1))) ++i;
    return i;
}

void weights(RunState& rs, double* reqloc_data) {
    static const Layout moved(
        "(//,10X,'WARNING: Print Location (',F14.5,')',/,10X,'is less than distance of the "
        "first segment.',//,10X,'Print location set to ',F14.5,///)");
    auto reqloc = [reqloc_data](int b) -> double& { return reqloc_data[b - 1]; };
    const auto& dist = rs.dist;
    const int NSEG = rs.NSEG;

    // Must come first: the range checks and the search below read rs.dist.
    distance(rs);
    for (int b = 1; b <= rs.NPRINT; ++b) {
        if (reqloc(b) > dist(NSEG)) error2(rs, ValueCode::PrintLocation, reqloc(b), dist(NSEG));
        if (reqloc(b) < dist(1)) {
            fortio::write(rs.units.echo, moved, reqloc(b), dist(1));
            reqloc(b) = dist(1);
        }
        const int i = centre_pair(dist, NSEG, reqloc(b));
        rs.prtseg(b) = i;
        // With centres 5 and 20, a request of 8 gets weight 3/15 = 0.2 and stays at 8. Without
        // interpolation it gets weight 0 and moves to 5.
        if (rs.IOPT == 1) {
            rs.prtwt(b) = (reqloc(b) - dist(i)) / (dist(i + 1) - dist(i));
            rs.prtloc(b) = reqloc(b);
        } else if (reqloc(b) == dist(i + 1)) {
            // The search gives the lower pair for a location on a centre, so weight 1 selects the
            // upper centre; weight 0 would move a request of 20 down to 5.
            rs.prtwt(b) = 1.0;
            rs.prtloc(b) = reqloc(b);
        } else {
            rs.prtwt(b) = 0.0;
            rs.prtloc(b) = dist(i);
        }
    }
}
