// The parameter file, read by the whole reading sequence of a run (control
// block, reaches, solutes, decay, sorption, print locations, the head of a
// fixed steady flow file, boundary conditions) and then the steady flow set-up.
#include "harness.hpp"
#include "input/flow.hpp"
#include "input/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_workdir();
    static const bool flow_written = [] {
        fuzz::write_file("flow.inp", fuzz::steady_flow_file(fuzz::FUZZ_LIMITS.MAXREACH));
        return true;
    }();
    (void)flow_written;
    fuzz::write_file("param.inp", data, size);
    auto rs = fuzz::make_state();
    fuzz::run_guarded([&] {
        fuzz::open_input(*rs, rs->units.param, "param.inp");
        fuzz::open_input(*rs, rs->units.flow, "flow.inp");
        input(*rs);
        flowinit(*rs);
    });
    return 0;
}
