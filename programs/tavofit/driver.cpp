#include "driver.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "fortio/layout.hpp"
#include "fortio/read.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"
#include "input/flow.hpp"
#include "input/input.hpp"
#include "input/runfiles.hpp"
#include "output/output.hpp"
#include "model.hpp"
#include "settings.hpp"
#include "solver/setup.hpp"
#include "solver/steady.hpp"
#include "solver/timestep.hpp"
#include "timeloop.hpp"

using fortio::Layout;

namespace {

std::string read_name(RunState& rs) {
    static const Layout name_in("(A40)");
    InputFile& control = rs.units.control;
    std::string line;
    getline(control, line);
    return std::string(fortio::FieldReader(line, name_in, control.name, control.lineno).text());
}

std::string trimmed(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// An output file of the fit must not replace one of the run's input files.
void refuse_input_name(RunState& rs, const std::string& name) {
    static const Layout same(
        "(//,2X,'Error: An output file has the name of an input file of this run;',/,2X,"
        "'writing it would destroy that input file.',//,2X,'Output File: ',A,//)");
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const InputFile* in : {&rs.units.control, &rs.units.param, &rs.units.flow,
                                &rs.units.data, &rs.units.settings})
        if (fs::equivalent(name, in->name, ec)) fatal_input(rs, fortio::format(same, name));
}

// Creates (or replaces) an output file of the fit.
void create(RunState& rs, std::ofstream& file, const std::string& name40) {
    static const Layout cannot(
        "(//,2X,'Error: Output File Cannot Be Created.',//,"
        "2X,'Output File : ',A,/,2X,'Reason      : ',A,//)");
    const std::string name = trimmed(name40);
    if (!name.empty()) refuse_input_name(rs, name);
    errno = 0;
    if (!name.empty()) file.open(name, std::ios::out | std::ios::trunc);
    if (name.empty() || !file.is_open()) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "cannot be opened for writing";
        throw RunError(fortio::format(cannot, name.empty() ? "(blank name)" : name, reason));
    }
}

}  // namespace

void tavofit::openinputs(RunState& rs) {
    static const Layout heading("(///,10X,'I/O Files',/,10X,9('-'))");
    static const Layout param_echo("(10X,'PARAMETER FILE     : ',A40)");
    static const Layout flow_echo("(10X,'FLOW FILE          : ',A40)");
    static const Layout data_echo("(10X,'DATA FILE          : ',A40)");
    static const Layout settings_echo("(10X,'STARPAC INPUT FILE : ',A40)");
    Units& u = rs.units;
    openin(rs, u.control, "control.inp");
    fortio::write(u.echo, heading);
    const std::pair<const Layout*, InputFile*> inputs[] = {
        {&param_echo, &u.param}, {&flow_echo, &u.flow}, {&data_echo, &u.data},
        {&settings_echo, &u.settings}};
    for (const auto& [layout, file] : inputs) {
        const std::string name = read_name(rs);
        fortio::write(u.echo, *layout, name);
        openin(rs, *file, name);
    }
}

void tavofit::openfile(RunState& rs) {
    static const Layout estimates_echo("(10X,'PARAMETER ESTIMATES: ',A40)");
    static const Layout report_echo("(10X,'STARPAC OUTPUT FILE: ',A40,///)");
    Units& u = rs.units;
    openinputs(rs);
    const std::string estimates = read_name(rs);
    create(rs, u.estimates, estimates);
    fortio::write(u.echo, estimates_echo, estimates);
    // The engine writes its report on this stream.
    const std::string report = read_name(rs);
    create(rs, u.report, report);
    fortio::write(u.echo, report_echo, report);
}

void maininit(RunState& rs, FitState& fs) {
    ldainit(rs, true);
    header(rs, "TAVO SOLUTE TRANSPORT MODEL W/ PARAMETER ESTIMATION");
    tavofit::openfile(rs);
    if (!fs.summary_name.empty()) refuse_input_name(rs, fs.summary_name);
    modelsetup(rs);
    steady(rs, rs.NSEG);
    starinit(rs, fs.set, fs.NPAR);
    rs.units.param.stream.close();
    rs.units.settings.stream.close();
}

void mainrun(RunState& rs) {
    restart(rs, rs.NSEG);
    check_finite(rs);
    openfile2(rs);
    outinit(rs);
    if (rs.RUNTYPE == RunType::SteadyState)
        outputss(rs);
    else
        timeloop(rs, "tavofit");
}
