#include "timeloop.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "cli.hpp"
#include "fortio/layout.hpp"
#include "fortio/write.hpp"
#include "input/errors.hpp"
#include "output/output.hpp"
#include "solver/timestep.hpp"

long long ninterval(double TFINAL, double TIME, double TSTEP, int NSTEP) {
    const double steps = std::trunc((TFINAL - TIME) / TSTEP);
    const long long n = static_cast<long long>(steps);
    return (n + 1) / NSTEP + 1;
}

double runend(const RunState& rs) {
    const double steps = (rs.TFINAL - rs.TSTART) / rs.TSTEP;
    if (!std::isfinite(steps) || std::fabs(steps) > std::numeric_limits<int>::max()) return rs.TFINAL;
    return rs.TSTART + ninterval(rs.TFINAL, rs.TSTART, rs.TSTEP, rs.NSTEP) * rs.NSTEP * rs.TSTEP;
}

void timeloop(RunState& rs, std::string_view program) {
    const double steps = (rs.TFINAL - rs.TIME) / rs.TSTEP;
    if (!std::isfinite(steps) || std::fabs(steps) > std::numeric_limits<int>::max()) {
        static const fortio::Layout too_many(
            "(//,2X,'Error: The number of time steps from the starting to the ending time',/,"
            "2X,'lies outside the range of a 32-bit integer.',//,"
            "2X,'Starting Time              [hr] : ',1PE16.8,/,"
            "2X,'Ending Time                [hr] : ',1PE16.8,/,"
            "2X,'Integration Time Step      [hr] : ',1PE16.8,//)");
        fatal_input(rs, fortio::format(too_many, rs.TIME, rs.TFINAL, rs.TSTEP));
    }
    const long long nint = ninterval(rs.TFINAL, rs.TIME, rs.TSTEP, rs.NSTEP);
    const double last = runend(rs);
    const std::string name(program);
    cli::Progress progress(cli::stderr_is_terminal());
    for (long long k = 1; k <= nint; ++k) {
        dynamic(rs, rs.NSEG);
        for (int j = 1; j <= rs.NSOLUTE; ++j) output(rs, j, rs.work.work1, rs.work.work2);
        progress.tick(rs.NSTEP, [&](char* text, std::size_t size) {
            std::snprintf(text, size, "%s: simulated time %.6g of %.6g hours", name.c_str(),
                          rs.TIME, last);
        });
    }
}
