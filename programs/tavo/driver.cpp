#include "driver.hpp"

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"
#include "input/flow.hpp"
#include "input/input.hpp"
#include "input/runfiles.hpp"
#include "output/output.hpp"
#include "solver/setup.hpp"
#include "solver/steady.hpp"
#include "solver/timestep.hpp"
#include "timeloop.hpp"

namespace tavo {

void readinputs(RunState& rs) {
    openfile(rs);
    modelsetup(rs);
}

void maininit(RunState& rs) {
    ldainit(rs);
    header(rs, "TAVO SOLUTE TRANSPORT MODEL            ");
    readinputs(rs);
    if (rs.RUNTYPE != RunType::SteadyState) saven(rs, rs.NSEG);
    steady(rs, rs.NSEG);
    check_finite(rs);
    openfile2(rs);
    outinit(rs);
    if (rs.RUNTYPE == RunType::SteadyState) outputss(rs);
    // The echo of the set-up on disk before the run, which may be long.
    check_written(rs.units.echo);
    // The flow file stays open: unsteady flow sets are read when they fall due.
    rs.units.control.stream.close();
    rs.units.param.stream.close();
}

void mainrun(RunState& rs) {
    if (rs.RUNTYPE == RunType::SteadyState) return;
    timeloop(rs, "tavo");
}

}  // namespace tavo
