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

// A change due inside a step is applied at the step's start, and the user is told.
void warn_misaligned(RunState& rs) {
    fortio::write(rs.units.echo, MISALIGNED, rs.TNEXT, rs.TIME - rs.TSTEP);
}

}  // namespace

void dynamic(RunState& rs, int last) {
    const bool conservative = rs.RUNTYPE == RunType::Conservative;
    for (int k = 1; k <= rs.NSTEP; ++k) {
        rs.TIME = rs.TIME + rs.TSTEP;
        while (rs.TIME > rs.TNEXT + 1e-7) {
            if (std::fabs(rs.TNEXT - (rs.TIME - rs.TSTEP)) > 1e-5) warn_misaligned(rs);
            update(rs, rs.TIME, last);
        }
        if (conservative)
            conser(rs, last);
        else
            react(rs, last);
        if (rs.QSTEP != 0.0) saven(rs, last);
    }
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
