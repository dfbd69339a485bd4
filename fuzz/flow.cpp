// The flow file, steady or unsteady, after a fixed parameter file: its head
// and set 1 with the boundary block after them, the placement of the
// segments between the flow locations, and every later set as the flow
// changes of a run read them.
#include "harness.hpp"
#include "input/flow.hpp"
#include "input/input.hpp"

namespace {

// Two reaches of 5 and 4 segments from 0 to 100, two solutes, flux boundary.
constexpr const char* PARAM =
    "fixed parameter file of the flow target\n"
    "    2\n1.0\n0.25\n0.0\n3.0\n0.0\n0.0\n"
    "    2\n"
    "    5       50.0          1.0          1.0        1.0E-4\n"
    "    4       50.0          2.0          1.5        2.0E-4\n"
    "    2    0    0\n"
    "    2    1\n10.0\n90.0\n"
    "    2    2\n"
    "0.0          1.0          0.0\n"
    "1.5          2.0          0.5\n";

// Flow changes read per run: enough to pass the end of any small fuzzed file.
constexpr int MAX_SETS = 50;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_workdir();
    static const bool param_written = [] {
        fuzz::write_file("param.inp", PARAM);
        return true;
    }();
    (void)param_written;
    fuzz::write_file("flow.inp", data, size);
    auto rs = fuzz::make_state();
    fuzz::run_guarded([&] {
        fuzz::open_input(*rs, rs->units.param, "param.inp");
        fuzz::open_input(*rs, rs->units.flow, "flow.inp");
        input(*rs);
        if (rs->QSTEP == 0.0) {
            flowinit(*rs);
            return;
        }
        qweights(*rs);
        qainit(*rs, rs->NSEG);
        rs->JBOUND = 1;  // as the run's set-up leaves it before the first flow change
        for (int set = 2; set <= MAX_SETS; ++set) {
            readq(*rs);
            qainit(*rs, rs->NSEG);
        }
    });
    return 0;
}
