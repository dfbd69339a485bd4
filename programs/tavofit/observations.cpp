// The observed data file: one block per reach, a count record and the
// observations, each echoed as read, checked and placed on the model.
#include "observations.hpp"

#include <iostream>
#include <stdexcept>
#include <string>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"
#include "input/input.hpp"
#include "input/record.hpp"

using fortio::Layout;

namespace {

// The checks of a dynamic run's observation time: the order and spacing, and
// a time the model runs of the fit can reach (not at the never time).
void observation_time(RunState& rs, const Array1<double>& xm, int i) {
    datachk(rs, xm, i, rs.TSTEP, rs.TSTART);
    check_time(rs, "Time of the Observation      ", xm(i));
}

}  // namespace

void readobs(RunState& rs, Observations& obs, int r) {
    static const Layout count_in("(8I5)");
    static const Layout obs_in("(2F15.0)");
    static const Layout heading(
        "(//,10X,'Observed Concentration Data, Reach #',I3,/,10X,39('-'),/,10X,"
        "'Number of Observations:',I3,//,12X,A8,5X,'Concentration',/,10X,40('-'))");
    static const Layout obs_echo("(8X,F11.4,5X,1PE11.4)");
    InputFile& data = rs.units.data;
    std::string line;

    obs.N = next_record(data, line, count_in).integer();
    if (obs.N > rs.lim.MAXOBS) error4(rs, ObsCountCode::TooMany, obs.N, rs.lim.MAXOBS);
    const bool steady = rs.RUNTYPE == RunType::SteadyState;
    fortio::write(rs.units.echo, heading, fortio::whole(r), fortio::whole(obs.N),
                  steady ? "Distance" : "  Time");
    for (int i = 1; i <= obs.N; ++i) {
        fortio::FieldReader fields = next_record(data, line, obs_in);
        obs.xm(i) = fields.real();
        obs.y(i) = fields.real();
        fortio::write(rs.units.echo, obs_echo, obs.xm(i), obs.y(i));
        if (steady)
            weights2(rs, rs.NSEG, obs.obsseg, obs.obsfrac, obs.xm, rs.dist, i);
        else
            observation_time(rs, obs.xm, i);
    }
}

void datachk(RunState& rs, const Array1<double>& xm, int i, double TSTEP, double TSTART) {
    if (i == 1) {
        if (xm(1) <= TSTART + TSTEP) error5(rs, ObsValueCode::FirstTooEarly, xm(1), TSTART + TSTEP);
        return;
    }
    if (xm(i - 1) > xm(i)) error5(rs, ObsValueCode::OutOfOrder, xm(i - 1), xm(i));
    if (xm(i) - xm(i - 1) < TSTEP) error5(rs, ObsValueCode::TooClose, xm(i - 1), xm(i));
}

void weights2(RunState& rs, int NSEG, Array1<int>& obsseg, Array1<double>& obsfrac,
              Array1<double>& xm, const Array1<double>& dist, int i) {
    static const Layout moved(
        "(//,10X,'WARNING: Distance Specified (',F14.5,')',/,10X,"
        "'is less than distance of the first segment.',//,10X,'Distance set to ',F14.5,/)");
    if (xm(i) > dist(NSEG)) error5(rs, ObsValueCode::BeyondStream, xm(i), dist(NSEG));
    if (xm(i) < dist(1)) {
        fortio::write(rs.units.echo, moved, xm(i), dist(1));
        xm(i) = dist(1);
    }
    const int j = centre_pair(dist, NSEG, xm(i));
    obsseg(i) = j;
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
    static const Layout* const layouts[] = {&too_early, &out_of_order, &too_close, &too_far};
    const int k = static_cast<int>(code);
    if (k < 1 || k > 4) throw std::logic_error("error5: no report of code " + std::to_string(k));
    fatal_input(rs, fortio::format(*layouts[k - 1], first, second));
}
