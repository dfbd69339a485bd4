// The estimation settings file of tavofit, read by starinit.
#include "harness.hpp"
#include "settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_workdir();
    fuzz::write_file("settings.inp", data, size);
    auto rs = fuzz::make_state();
    fuzz::run_guarded([&] {
        fuzz::open_input(*rs, rs->units.settings, "settings.inp");
        Settings set;
        starinit(*rs, set, NPARMAX);
    });
    return 0;
}
