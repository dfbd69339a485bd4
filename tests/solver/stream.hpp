// A small stream built directly in a run state, for in-process tests of the
// solver and the output files.
#pragma once
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input/flow.hpp"
#include "runstate.hpp"
#include "solver/setup.hpp"
#include "solver/steady.hpp"
#include "solver/timestep.hpp"

namespace testing_stream {

struct Reach {
    int nseg = 10;
    double dx = 10.0;     // segment length [L]
    double disp = 1.0;    // [L^2/s]
    double area2 = 1.0;   // [L^2]
    double alpha = 0.0;   // [1/s]
    double area = 1.0;    // main channel [L^2]
};

// The run state with an echo file that writes into `echo`; `echo` must be
// declared before the run state so that it outlives it.
struct Stream {
    std::ostringstream echo;
    std::unique_ptr<RunState> rs = std::make_unique<RunState>(TAVO_LIMITS, StudySize::at_limits(TAVO_LIMITS));

    Stream() { rs->units.echo.std::ostream::rdbuf(echo.rdbuf()); }
    ~Stream() { rs->units.echo.std::ostream::rdbuf(nullptr); }
    RunState& operator*() { return *rs; }
    RunState* operator->() { return rs.get(); }
};

// Fills the grid, the per-segment parameters and a steady flow q; one
// boundary condition of concentration `us` for every solute; no reactions.
inline void build(RunState& rs, std::initializer_list<Reach> reaches, double q, double us,
                  double tstep, int nsolute = 1) {
    int i = 0;
    for (const Reach& r : reaches) {
        for (int k = 1; k <= r.nseg; ++k) {
            ++i;
            rs.deltax(i) = r.dx;
            rs.disp(i) = r.disp;
            rs.area2(i) = r.area2;
            rs.alpha(i) = r.alpha;
            rs.area(i) = r.area;
            rs.q(i) = q;
            rs.qlatin(i) = 0.0;
        }
    }
    rs.NSEG = i;
    rs.XSTART = 0.0;
    rs.dist(1) = rs.XSTART + 0.5 * rs.deltax(1);
    for (int k = 2; k <= rs.NSEG; ++k)
        rs.dist(k) = rs.dist(k - 1) + 0.5 * (rs.deltax(k - 1) + rs.deltax(k));
    rs.NSOLUTE = nsolute;
    rs.IDECAY = 0;
    rs.ISORB = 0;
    rs.PRTOPT = 1;
    rs.QSTEP = 0.0;
    rs.QSTART = q;
    rs.DSBOUND = 0.0;
    rs.TSTART = rs.TIME = 0.0;
    rs.TSTEP = tstep;
    rs.NSTEP = 1;
    rs.NBOUND = 1;
    rs.IBOUND = BoundaryOption::Concentration;
    rs.ustime(1) = 0.0;
    for (int j = 1; j <= nsolute; ++j) {
        rs.usbc(1, j) = rs.usconc(1, j) = us;
        rs.uscurrent(j) = us;
    }
}

// Boundary conditions (time [hr], value) for solute 1 of option `ibound`.
inline void boundary(RunState& rs, int ibound, const std::vector<std::pair<double, double>>& bc) {
    rs.IBOUND = static_cast<BoundaryOption>(ibound);
    rs.NBOUND = 0;
    for (const auto& [t, v] : bc) {
        ++rs.NBOUND;
        rs.ustime(rs.NBOUND) = t;
        rs.usbc(rs.NBOUND, 1) = v;
        rs.usconc(rs.NBOUND, 1) = ibound == 2 ? v / rs.QSTART : v;
    }
    rs.uscurrent(1) = rs.usconc(1, 1);
}

// Unsteady flow from the sets in the file at `path`, between two flow
// locations at the upstream end and just past the last segment centre: set 1
// read and interpolated to the segments, as the driver's flow set-up does.
inline void unsteady_flow(RunState& rs, const std::string& path, double qstep) {
    rs.units.flow.stream.open(path);
    rs.units.flow.name = path;
    rs.QSTEP = qstep;
    rs.NFLOW = 2;
    rs.flowloc(1) = rs.XSTART;
    rs.flowloc(2) = rs.dist(rs.NSEG) + 1.0;
    readq(rs);
    rs.QSTART = rs.qloc(1);
    qweights(rs);
    qainit(rs, rs.NSEG);
}

// The set-up order of the driver from the run type on.
inline void setup(RunState& rs) {
    rs.RUNTYPE = settype(rs.IDECAY, rs.ISORB, rs.TSTEP);
    preproc(rs, rs.NSEG);
    if (rs.RUNTYPE != RunType::SteadyState) saven(rs, rs.NSEG);
    steady(rs, rs.NSEG);
}

}  // namespace testing_stream
