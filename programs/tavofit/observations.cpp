// The observed data file: one block per reach, a count record and the
// observations, each echoed as read, checked and placed on the model.
#include "observations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"
#include "input/input.hpp"
#include "input/record.hpp"

using fortio::Layout;

namespace {

// The first whitespace-separated word of `line` after column 5 that reads
// as a number, with its first and last columns; false when there is none.
bool number_after_count(const std::string& line, std::string& word, std::size_t& first,
                        std::size_t& last) {
    // Index 5 is column 6, since string indexes start at 0 and the reported columns at 1.
    for (std::size_t k = 5; k < line.size();) {
        if (line[k] == ' ' || line[k] == '\t') {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        word = line.substr(k, end - k);
        char* stop = nullptr;
        std::strtod(word.c_str(), &stop);
        // The word counts only if strtod consumed all of it: "29" is accepted, while "29x" or
        // "reach" is passed over and the scan goes on behind it.
        if (stop != word.c_str() && *stop == '\0') {
            // With 29 at indexes 10 and 11, k is 10 and end is 12, one past the word, so the
            // columns come out as 11 and 12; only the first needs the added 1.
            first = k + 1;
            last = end;
            return true;
        }
        k = end;
    }
    return false;
}

// A count record must give its count in columns 1 to 5: blank columns read
// as 0, so a count written further right would make the next observation
// line the count of the next reach. A negative count would join the reach
// to the next fit without a word.
void check_count(RunState& rs, const InputFile& data, const std::string& line, int r, int N) {
    static const Layout outside(
        "(//,2X,'Error: The count of observations stands outside columns 1 to 5.',//,2X,"
        "'The number of observations of a reach is read from columns 1 to 5 of',/,2X,"
        "'its count record, right-aligned (\"   29\"); blank columns 1 to 5 read as',/,2X,"
        "'0, and this record holds the number ',A,' in columns ',A,'.',/,2X,"
        "'Move it into columns 1 to 5, or write 0 there for a reach without',/,2X,"
        "'observations.',//,10X,'Reach            : ',I5,/,10X,'File             : ',A,/,10X,"
        "'Line             : ',I5,/,10X,'Text             : ',A,//)");
    static const Layout negative(
        "(//,2X,'Error: The number of observations must not be negative.',//,2X,"
        "'Give 0 for a reach without observations.',//,10X,"
        "'Reach                             : ',I5,/,10X,"
        "'Number of Observations Specified  : ',I5,/,10X,"
        "'File                              : ',A,/,10X,"
        "'Line                              : ',I5,//)");
    std::string word;
    std::size_t first = 0, last = 0;
    // A line shorter than five characters is judged over its own length, and an all-blank line
    // gives npos, which also passes as blank. A tab in these columns is not blank here.
    const bool blank = line.find_first_not_of(' ') >= std::min<std::size_t>(5, line.size());
    // Blank columns alone are accepted as a count of 0; the record is refused only when a number
    // also stands further right.
    if (blank && number_after_count(line, word, first, last)) {
        const std::string columns = std::to_string(first) + "-" + std::to_string(last);
        fatal_input(rs, fortio::format(outside, word, columns, fortio::whole(r), data.name,
                                       fortio::whole(data.lineno),
                                       "\"" + line.substr(0, line.find_last_not_of(' ') + 1) + "\""));
    }
    if (N < 0)
        fatal_input(rs, fortio::format(negative, fortio::whole(r), fortio::whole(N), data.name,
                                       fortio::whole(data.lineno)));
}

// The checks of a dynamic run's observation time: the order and spacing, and
// a time the model runs of the fit can reach (not at the never time).
void observation_time(RunState& rs, const Array1<double>& xm, int i) {
    // The order is tested first, so from the second observation on the time given to check_time is
    // already known not to precede the one above it.
    datachk(rs, xm, i, rs.TSTEP, rs.TSTART);
    check_time(rs, "Time of the Observation      ", xm(i));
}

}  // namespace

// Fills obs.N, xm and y from the block. For a steady-state run it also sets obsseg and obsfrac;
// for a dynamic run the times are only checked. The data file is left behind the last observation
// of the block, where the next reach's count record is expected, so the reaches must be read in
// order.
void readobs(RunState& rs, Observations& obs, int r) {
    static const Layout count_in("(8I5)");
    static const Layout obs_in("(2F15.0)");
    static const Layout heading(
        "(//,10X,'Observed Concentration Data, Reach #',I3,/,10X,39('-'),/,10X,"
        "'Number of Observations:',I3,//,12X,A8,5X,'Concentration',/,10X,40('-'))");
    static const Layout obs_echo("(8X,F11.4,5X,1PE11.4)");
    InputFile& data = rs.units.data;
    std::string line;

    const std::string reach = "reach " + std::to_string(r) + ", ";
    obs.N = next_record(data, line, count_in).integer(reach + "number of observations");
    // Needs `line` still holding the count record, so it comes before the loop reads the next one
    // into the same string.
    check_count(rs, data, line, r, obs.N);
    // Must precede the loop, which stores at index i up to obs.N and relies on this limit.
    if (obs.N > rs.lim.MAXOBS) error4(rs, ObsCountCode::TooMany, obs.N, rs.lim.MAXOBS);
    const bool steady = rs.RUNTYPE == RunType::SteadyState;
    fortio::write(rs.units.echo, heading, fortio::whole(r), fortio::whole(obs.N),
                  steady ? "Distance" : "  Time");
    for (int i = 1; i <= obs.N; ++i) {
        fortio::FieldReader fields = next_record(data, line, obs_in);
        const std::string name = reach + "observation " + std::to_string(i) + ", ";
        obs.xm(i) = fields.real(name + (steady ? "distance" : "time"));
        obs.y(i) = fields.real(name + "concentration");
        // Echoed before the checks, so an observation that stops the run is already written, and a
        // distance that weights2 moves is shown as it was read.
        fortio::write(rs.units.echo, obs_echo, obs.xm(i), obs.y(i));
        if (steady)
            weights2(rs, rs.NSEG, obs.obsseg, obs.obsfrac, obs.xm, rs.dist, i);
        else
            observation_time(rs, obs.xm, i);
    }
}

void datachk(RunState& rs, const Array1<double>& xm, int i, double TSTEP, double TSTART) {
    if (i == 1) {
        // The first time has no predecessor and is held against the start instead. Equality is
        // refused too: with a start of 0 and a step of 0.5, a time of 0.5 stops the run and 0.6
        // passes.
        if (xm(1) <= TSTART + TSTEP) error5(rs, ObsValueCode::FirstTooEarly, xm(1), TSTART + TSTEP);
        return;
    }
    // Tested before the spacing, because a descending pair has a negative difference and would
    // otherwise be reported as too close. Equal times pass here and fall to the spacing test.
    if (xm(i - 1) > xm(i)) error5(rs, ObsValueCode::OutOfOrder, xm(i - 1), xm(i));
    if (closer_than_step(xm(i - 1), xm(i), TSTEP))
        error5(rs, ObsValueCode::TooClose, xm(i - 1), xm(i));
}

bool closer_than_step(double earlier, double later, double TSTEP) {
    // The gap from |x| to the next larger double, which grows with the size of x.
    auto ulp = [](double x) {
        x = std::abs(x);
        return std::nextafter(x, std::numeric_limits<double>::infinity()) - x;
    };
    // For 0.010 and 0.015 with a step of 0.005 the later time has the larger unit, about 1.7e-18,
    // so the allowance is about 7e-18. Late times in a long run have coarser units and get a wider
    // one.
    const double rounding = SPACING_ULPS * std::max(ulp(TSTEP), ulp(later));
    return later - earlier < TSTEP - rounding;
}

void weights2(RunState& rs, int NSEG, Array1<int>& obsseg, Array1<double>& obsfrac,
              Array1<double>& xm, const Array1<double>& dist, int i) {
    static const Layout moved(
        "(//,10X,'WARNING: Distance Specified (',F14.5,')',/,10X,"
        "'is less than distance of the first segment.',//,10X,'Distance set to ',F14.5,/)");
    // The two ends are treated differently: a distance past the last centre stops the run, one
    // exactly on it is kept.
    if (xm(i) > dist(NSEG)) error5(rs, ObsValueCode::BeyondStream, xm(i), dist(NSEG));
    if (xm(i) < dist(1)) {
        fortio::write(rs.units.echo, moved, xm(i), dist(1));
        // Changes the stored observation itself, so later uses of xm see the moved distance; the
        // warning is written first because it needs the original value.
        xm(i) = dist(1);
    }
    // Looked up after the move, so the distance lies between the first and last centres.
    const int j = centre_pair(dist, NSEG, xm(i));
    obsseg(i) = j;
    // The fraction of the way from centre j to centre j+1: with centres at 100 and 120, a distance
    // of 105 gives 0.25.
    obsfrac(i) = (xm(i) - dist(j)) / (dist(j + 1) - dist(j));
}

void error4(RunState& rs, ObsCountCode code, int specified, int maximum) {
    static const Layout too_many(
        "(//,2X,'Error: The number of observations exceeds the maximum.',//,2X,"
        "'Decrease the number of observations or increase the maximum.',/,2X,"
        "'To increase the allowable number of observations, change',/,2X,"
        "'MAXOBS and recompile.',//,10X,'Number of Observations Specified  : ',I5,/,10X,"
        "'Maximum number allowed (MAXOBS)   : ',I5,//)");
    fatal_input(rs, code == ObsCountCode::TooMany ? fortio::format(too_many, specified, maximum) : std::string());
}

void error5(RunState& rs, ObsValueCode code, double first, double second) {
    static const Layout too_early(
        "(//,2X,'Error:',//,2X,'The time of the first observation must be greater than ',"
        "'the simulation',/,2X,'start time plus the timestep.',//,2X,"
        "'Time of First Observation           : ',D16.8,/,2X,"
        "'Simulation Start Time plus Timestep : ',D16.8,//)");
    static const Layout out_of_order(
        "(//,2X,'Error:',//,2X,'Observations must be entered in order of ascending time',//,2X,"
        "'Time of Observation I-1 : ',D16.8,/,2X,'Time of Observation I   : ',D16.8,//)");
    static const Layout too_close(
        "(//,2X,'Error:',//,2X,'The time between successive observations must be ',"
        "'greater than the timestep.',//,2X,'Time of Observation I-1 : ',D16.8,/,2X,"
        "'Time of Observation I   : ',D16.8,//)");
    static const Layout too_far(
        "(//,2X,'Error:',//,2X,'The distance specified exceeds the length of the stream.',//,2X,"
        "'Distance Specified  : ',D16.8,/,2X,'End of Stream       : ',D16.8,//)");
    // Ordered as the values of ObsValueCode, which start at 1, so code k uses entry k - 1. A new
    // code needs its layout at the matching place and a higher bound in the test below.
    static const Layout* const layouts[] = {&too_early, &out_of_order, &too_close, &too_far};
    const int k = static_cast<int>(code);
    if (k < 1 || k > 4) throw std::logic_error("error5: no report of code " + std::to_string(k));
    // The two values print in the order passed, so callers must give them as the layout labels
    // them, such as the earlier time before the later.
    fatal_input(rs, fortio::format(*layouts[k - 1], first, second));
}
