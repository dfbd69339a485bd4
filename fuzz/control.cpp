// control.inp: the parameter and flow file names, then the output file
// names of up to three solutes with their sorbed-concentration files.
#include <filesystem>
#include <string_view>

#include "harness.hpp"
#include "input/runfiles.hpp"
#include "output/output.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_workdir();
    static const bool inputs_written = [] {
        for (const char* name : {"param.inp", "params.inp", "flow.inp"}) fuzz::write_file(name, "x\n");
        return true;
    }();
    (void)inputs_written;
    fuzz::write_file("control.inp", data, size);
    // Output files are created only in the working directory: a name with a
    // slash could point anywhere, so such a control file stops after the inputs.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool names_stay_here = text.find('/') == std::string_view::npos;

    auto rs = fuzz::make_state();
    rs->NSOLUTE = 1 + static_cast<int>(size % 3);
    rs->ISORB = static_cast<int>(size / 3 % 2);
    size_solutes(*rs, 1, rs->NSOLUTE);
    fuzz::run_guarded([&] {
        openfile(*rs);
        if (names_stay_here) openfile2(*rs);
    });
    for (auto& out : rs->units.out) out.close();
    for (auto& out : rs->units.sorbout) out.close();
    std::error_code ec;
    for (const auto& names : {rs->units.outname, rs->units.sorbname})
        for (const auto& name : names)
            if (!name.empty() && name != "param.inp" && name != "params.inp" && name != "flow.inp" &&
                name != "control.inp")
                std::filesystem::remove(name, ec);
    return 0;
}
