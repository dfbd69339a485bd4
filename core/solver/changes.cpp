// Flow and boundary changes during a dynamic run, carried out when the
// schedule of setstop finds them due.
#include "solver/changes.hpp"

#include "input/flow.hpp"
#include "input/input.hpp"
#include "solver/setup.hpp"

void update(RunState& rs, double time, int last) {
    switch (rs.NEXTCHANGE) {
        case Change::QChange:
            qchange(rs, last);
            preproc3(rs, last, rs.btermsn, rs.gamman, rs.qlatinn, rs.clatinn, rs.arean);
            break;
        case Change::BCondition:
            bcchange(rs, time);
            break;
        case Change::Both:
            qchange(rs, last);
            preproc3(rs, last, rs.btermsn, rs.gamman, rs.qlatinn, rs.clatinn, rs.arean);
            bcchange(rs, time);
            break;
    }
    setstop(rs);
}

void qchange(RunState& rs, int last) {
    readq(rs);
    qainit(rs, last);
    // From the time the change was due, not from the clock, so that flow
    // changes stay at TSTART + k*QSTEP.
    rs.TQNEXT = rs.TNEXT + rs.QSTEP;
    if (rs.IBOUND == BoundaryOption::Flux) {
        check_zero_flux_flow(rs, rs.qloc(1), rs.TNEXT);
        for (int j = 1; j <= rs.NSOLUTE; ++j)
            for (int k = rs.JBOUND; k <= rs.NBOUND; ++k)
                rs.usconc(k, j) = rs.usbc(k, j) / rs.qloc(1);
    }
}

namespace {

// Boundary value at `time` between conditions k and k+1. A zero interval
// (two equal begin times) is a step: the later value holds from that time on.
double usinterp(const RunState& rs, double time, int k, int j) {
    const double t1 = rs.ustime(k), t2 = rs.ustime(k + 1);
    const double y1 = rs.usbc(k, j), y2 = rs.usbc(k + 1, j);
    if (t2 == t1) return time < t2 ? y1 : y2;
    return yinterp(time, t1, t2, y1, y2);
}

}  // namespace

void bcchange(RunState& rs, double time) {
    if (stepwise(rs.IBOUND)) {
        rs.JBOUND = rs.JBOUND + 1;
        rs.TBCNEXT = rs.ustime(rs.JBOUND + 1);
    } else {
        while (rs.ustime(rs.JBOUND + 1) < time) rs.JBOUND = rs.JBOUND + 1;
        for (int j = 1; j <= rs.NSOLUTE; ++j) {
            // After the last condition its value is held: the sentinel time
            // behind it carries no value to interpolate towards.
            if (rs.JBOUND >= rs.NBOUND)
                rs.usconc(rs.JBOUND, j) = rs.usbc(rs.NBOUND, j);
            else
                rs.usconc(rs.JBOUND, j) = usinterp(rs, time, rs.JBOUND, j);
        }
        rs.TBCNEXT = rs.TNEXT + rs.TSTEP;
    }
}
