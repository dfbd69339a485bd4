// Advance of a dynamic run: the print interval's steps with their changes,
// each step the fast one (solver/kernel/) or the plain one.
#include "solver/timestep.hpp"

#include <cmath>

#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "solver/changes.hpp"
#include "solver/kernel/kernel.hpp"
#include "solver/plain_step.hpp"

namespace {

// Parsed when the program starts, not at the first warning, so that the
// time loop allocates nothing.
const fortio::Layout MISALIGNED(
    "(/,10X,'WARNING:'                                                  "
    "/,10X,'Your request to change the boundary condition or ',        "
    "/,10X,'the flow variables at ',1PE11.5,' hours can not',          "
    "/,10X,'be met because it is not aligned with the time ',          "
    "/,10X,'step.  The requested change is effective at ',             "
    "1PE11.5,' hours.')");

// A change due inside a step is applied at the step's start, and the user is
// told; `start` is the time the step starts at.
void warn_misaligned(RunState& rs, double start) {
    fortio::write(rs.units.echo, MISALIGNED, rs.TNEXT, start);
}

}  // namespace

void timestep(RunState& rs, double& time, int last, bool warn) {
    time = time + rs.TSTEP;
    while (time > rs.TNEXT + CHANGE_TOLERANCE) {
        const double start = time - rs.TSTEP;
        if (warn && std::fabs(rs.TNEXT - start) > 1e-5) warn_misaligned(rs, start);
        update(rs, time, last);
    }
    if (rs.RUNTYPE == RunType::Conservative)
        conser(rs, last);
    else
        react(rs, last);
    if (rs.QSTEP != 0.0) saven(rs, last);
}

void dynamic(RunState& rs, int last) {
    for (int k = 1; k <= rs.NSTEP; ++k) timestep(rs, rs.TIME, last, true);
}

void conser(RunState& rs, int last) {
    if (rs.plain)
        plain::conser(rs, *rs.plain, last);
    else
        kernel::conser(rs, last);
}

void react(RunState& rs, int last) {
    if (rs.plain)
        plain::react(rs, *rs.plain, last);
    else
        kernel::react(rs, last);
}

void saven(RunState& rs, int last) {
    if (rs.plain)
        plain::saven(rs, *rs.plain, last);
    else
        kernel::saven(rs, last);
}
