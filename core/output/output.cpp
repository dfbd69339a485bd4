// The solute output files: their opening, the echo tables of the print
// locations and initial conditions, one record per print time, and the
// steady-state profile.
#include "output/output.hpp"

#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "fortio/layout.hpp"
#include "fortio/read.hpp"
#include "fortio/write.hpp"
#include "input/errors.hpp"
#include "input/runfiles.hpp"

namespace {

const fortio::Layout& record_layout() {
    static const fortio::Layout L("(1P70E14.6)");
    return L;
}

// Value of the segment quantity v (one solute's column) at print location g.
double at_print(const RunState& rs, const double* v, int g) {
    const int i = rs.prtseg(g);
    const double w = rs.prtwt(g);
    return v[i - 1] + w * (v[i] - v[i - 1]);
}

std::span<const double> first(const Array1<double>& v, int n) {
    return {v.data(), static_cast<std::size_t>(n)};
}

// Reads the next name from the control file and creates the file of that
// name; a file that cannot be created stops the run with a report naming it.
void open_output(RunState& rs, std::ofstream& file, std::string& name_kept, int j) {
    static const fortio::Layout NAME("(A40)");
    static const fortio::Layout ECHO("(12X,I5,13X,A40)");
    static const fortio::Layout CANNOT(
        "(//,2X,'Error: Output File Cannot Be Created.',//,"
        "2X,'Output File : ',A,/,2X,'Reason      : ',A,//)");
    std::string line;
    getline(rs.units.control, line);
    fortio::FieldReader fields(line, NAME, rs.units.control.name, rs.units.control.lineno);
    const std::string name40(fields.text());
    std::string name = name40;
    while (!name.empty() && name.back() == ' ') name.pop_back();

    errno = 0;
    if (!name.empty()) file.open(name, std::ios::out | std::ios::trunc);
    if (name.empty() || !file.is_open()) {
        const std::string shown = name.empty() ? "(blank name)" : name;
        const std::string reason = errno != 0 ? std::strerror(errno) : "cannot be opened for writing";
        throw RunError(fortio::format(CANNOT, shown, reason));
    }
    name_kept = name;
    fortio::write(rs.units.echo, ECHO, j, name40);
}

}  // namespace

void openfile2(RunState& rs) {
    static const fortio::Layout HEAD(
        "(//,10X,'Output Files for Solutes',/,10X,24('-'),/,                "
        "10X,'Solute #',12X,'File Name',/,10X,33('-'))");
    static const fortio::Layout HEADSORB(
        "(//,10X,'Output Files for Sorbed Concentrations',/,10X,            "
        "24('-'),/,10X,'Solute #',12X,'File Name',/,10X,47('-'))");
    auto& u = rs.units;
    fortio::write(u.echo, HEAD);
    for (int j = 1; j <= rs.NSOLUTE; ++j) open_output(rs, u.out[j - 1], u.outname[j - 1], j);
    if (rs.ISORB != 1) return;
    fortio::write(u.echo, HEADSORB);
    for (int j = 1; j <= rs.NSOLUTE; ++j)
        open_output(rs, u.sorbout[j - 1], u.sorbname[j - 1], j);
}

void outinit(RunState& rs) {
    static const fortio::Layout HEAD(
        "(//,10X,'Initial Conditions at the Print Locations',/,10X,         "
        "41('-'),//,10X,'Location  Prev.    Inter.         Flow',   "
        "/,10X,'[L]       Seg.     Weight        [L^3/sec]',/,10X,46('-'))");
    static const fortio::Layout LOC("(10X,F9.2,1X,I5,2(3X,1PE12.6))");
    static const fortio::Layout HEADSOL(
        "(//,10X,'Initial Conditions, Solute #',I3,/,10X,32('-'),/,  "
        "30X,'Concentration',/,10X,'Location        Channel       Storage',/,"
        "10X,'[L]            [mass/L^3]    [mass/L^3]',/,10X,41('-'))");
    static const fortio::Layout CONC("(10X,F9.2,7X,1P,E9.3,5X,E9.3)");
    auto& echo = rs.units.echo;

    fortio::write(echo, HEAD);
    for (int g = 1; g <= rs.NPRINT; ++g)
        fortio::write(echo, LOC, rs.prtloc(g), rs.prtseg(g), rs.prtwt(g),
                      at_print(rs, rs.q.data(), g));
    if (rs.RUNTYPE == "Steady-State") return;

    auto& work1 = rs.work.work1;
    auto& work2 = rs.work.work2;
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        fortio::write(echo, HEADSOL, j);
        output(rs, j, work1, work2);
        for (int g = 1; g <= rs.NPRINT; ++g) {
            if (rs.PRTOPT == 1)
                fortio::write(echo, CONC, rs.prtloc(g), work1(g));
            else
                fortio::write(echo, CONC, rs.prtloc(g), work1(g), work2(g));
        }
    }
}

void output(RunState& rs, int j, Array1<double>& work1, Array1<double>& work2) {
    const auto& L = record_layout();
    const int n = rs.NPRINT;
    const double* conc = rs.conc.column(j);
    for (int g = 1; g <= n; ++g) work1(g) = at_print(rs, conc, g);
    auto& out = rs.units.out[j - 1];
    if (rs.PRTOPT == 1) {
        fortio::write(out, L, rs.TIME, first(work1, n));
    } else {
        const double* conc2 = rs.conc2.column(j);
        for (int g = 1; g <= n; ++g) work2(g) = at_print(rs, conc2, g);
        fortio::write(out, L, rs.TIME, first(work1, n), first(work2, n));
    }
    if (rs.ISORB == 1) {
        // An array of its own, so that work1 keeps the main-channel values.
        auto& worksorb = rs.work.worksorb;
        const double* sorb = rs.sorb.column(j);
        for (int g = 1; g <= n; ++g) worksorb(g) = at_print(rs, sorb, g);
        fortio::write(rs.units.sorbout[j - 1], L, rs.TIME, first(worksorb, n));
    }
}

void outputss(RunState& rs) {
    const auto& L = record_layout();
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        auto& out = rs.units.out[j - 1];
        for (int i = 1; i <= rs.NSEG; ++i) {
            if (rs.PRTOPT == 1)
                fortio::write(out, L, rs.dist(i), rs.conc(i, j));
            else
                fortio::write(out, L, rs.dist(i), rs.conc(i, j), rs.conc2(i, j));
        }
        if (rs.ISORB == 1) {
            auto& sorbout = rs.units.sorbout[j - 1];
            for (int i = 1; i <= rs.NSEG; ++i) fortio::write(sorbout, L, rs.dist(i), rs.sorb(i, j));
        }
    }
}
