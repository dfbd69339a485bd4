// The observed data file of tavofit: the block of every reach read, checked
// and placed, once as the observations of a dynamic run (times at a print
// location) and once as those of a steady-state run (distances).
#include "fitstate.hpp"
#include "harness.hpp"
#include "observations.hpp"

namespace {

// Three reaches of ten segments of length 2 from distance 0.
void small_stream(RunState& rs, bool steady) {
    rs.NREACH = 3;
    rs.NSEG = 30;
    size_reaches(rs, rs.NREACH);
    size_segments(rs, rs.NSEG);
    for (int r = 0; r <= 3; ++r) rs.endseg[r] = 10 * r;
    for (int i = 1; i <= rs.NSEG; ++i) {
        rs.deltax(i) = 2.0;
        rs.dist(i) = 2.0 * i - 1.0;
    }
    rs.TSTART = rs.TIME = 0.0;
    rs.TSTEP = steady ? 0.0 : 0.01;
    rs.RUNTYPE = steady ? RunType::SteadyState : RunType::Conservative;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_workdir();
    fuzz::write_file("data.inp", data, size);
    for (bool steady : {false, true}) {
        auto rs = fuzz::make_state();
        small_stream(*rs, steady);
        Observations obs(rs->lim.MAXOBS);
        fuzz::run_guarded([&] {
            fuzz::open_input(*rs, rs->units.data, "data.inp");
            for (int r = 1; r <= rs->NREACH; ++r) readobs(*rs, obs, r);
        });
    }
    return 0;
}
