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
#include "summary.hpp"
#include "output/outnames.hpp"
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
    return std::string(
        fortio::FieldReader(line, name_in, control.name, control.lineno, control.kept).text());
}

std::string trimmed(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// Creates (or replaces) an output file of the fit, checked before.
void create(const Units& u, OutStream& file, const std::string& name) {
    static const Layout cannot(
        "(//,2X,'Error: Output File Cannot Be Created.',//,"
        "2X,'Output File : ',A,/,2X,'Reason      : ',A,//)");
    errno = 0;
    if (!u.create(file, name)) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "cannot be opened for writing";
        throw RunError(fortio::format(cannot, name, reason));
    }
}

// Every file the run will write, checked against the files it reads and
// against each other before any is created: the final run's output files
// (read from the control file now, listed in echo.out when they are
// opened), the estimates and report files, and the fit summary with its
// companions. Then the fit's own files are created.
void create_fit_files(RunState& rs, FitState& fs) {
    Units& u = rs.units;
    std::vector<PlannedOutput> planned{{u.estimates.name(), OutputKind::Estimates, {}},
                                       {u.report.name(), OutputKind::Report, {}}};
    if (!fs.summary_name.empty()) {
        planned.push_back({fs.summary_name, OutputKind::Csv, SUMMARY_HEADER});
        planned.push_back({residuals_name(fs.summary_name), OutputKind::Csv, RESIDUALS_HEADER});
        planned.push_back({joint_name(fs.summary_name), OutputKind::Csv, {}});
        if (fs.starts > 1) planned.push_back({starts_name(fs.summary_name), OutputKind::Csv, STARTS_HEADER});
    }
    const std::vector<PlannedOutput> final_run = readnames2(rs, false);
    planned.insert(planned.end(), final_run.begin(), final_run.end());
    for (const PlannedOutput& out : planned)
        if (!out.name.empty()) {
            std::vector<PlannedOutput> earlier;
            for (const PlannedOutput& other : planned)
                if (&other != &out && !other.name.empty()) earlier.push_back(other);
            const std::string why = refusal(rs, out, earlier);
            if (!why.empty()) fatal_input(rs, why);
        }
    refuse_uncreatable(rs, planned, false);
    create(u, u.estimates, u.estimates.name());
    create(u, u.report, u.report.name());
    if (!fs.summary_name.empty()) summary_open(rs, fs);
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
    replace_echo(rs);
}

void tavofit::openfile(RunState& rs) {
    static const Layout estimates_echo("(10X,'PARAMETER ESTIMATES: ',A40)");
    static const Layout report_echo("(10X,'STARPAC OUTPUT FILE: ',A40,///)");
    Units& u = rs.units;
    openinputs(rs);
    // The two files are created once the inputs read before the fit are
    // known good and no name collides (create_fit_files).
    const std::string estimates = read_name(rs);
    u.estimates.set_name(trimmed(estimates));
    fortio::write(u.echo, estimates_echo, estimates);
    // The engine writes its report on this stream.
    const std::string report = read_name(rs);
    u.report.set_name(trimmed(report));
    fortio::write(u.echo, report_echo, report);
}

void maininit(RunState& rs, FitState& fs) {
    ldainit(rs, true);
    header(rs, "TAVO SOLUTE TRANSPORT MODEL W/ PARAMETER ESTIMATION");
    tavofit::openfile(rs);
    modelsetup(rs);
    steady(rs, rs.NSEG);
    starinit(rs, fs.set, fs.NPAR);
    rs.units.param.stream.close();
    rs.units.settings.stream.close();
    create_fit_files(rs, fs);
}

void mainrun(RunState& rs) {
    restart(rs, rs.NSEG);
    check_finite(rs);
    openfile2(rs);
    outinit(rs);
    check_written(rs.units.echo);
    if (rs.RUNTYPE == RunType::SteadyState)
        outputss(rs);
    else
        timeloop(rs, "tavofit");
}
