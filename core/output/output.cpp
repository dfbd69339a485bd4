// The solute output files: their opening, the echo tables of the print
// locations and initial conditions, one record per print time, and the
// steady-state profile.
#include "output/output.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "fortio/layout.hpp"
#include "fortio/read.hpp"
#include "fortio/write.hpp"
#include "reports.hpp"
#include "input/runfiles.hpp"

namespace {

const fortio::Layout& record_layout() {
    static const fortio::Layout L("(1P70E14.6)");
    return L;
}

// Value of the segment quantity v (one solute's column) at print location g.
double at_print(const Output& places, const double* v, int g) {
    const int i = places.prtseg(g);
    const double w = places.prtwt(g);
    return v[i - 1] + w * (v[i] - v[i - 1]);
}

std::span<const double> first(const Array1<double>& v, int n) {
    return {v.data(), static_cast<std::size_t>(n)};
}

const fortio::Layout& names_heading() {
    static const fortio::Layout L(
        "(//,10X,'Output Files for Solutes',/,10X,24('-'),/,                "
        "10X,'Solute #',12X,'File Name',/,10X,33('-'))");
    return L;
}

const fortio::Layout& sorbed_names_heading() {
    static const fortio::Layout L(
        "(//,10X,'Output Files for Sorbed Concentrations',/,10X,            "
        "24('-'),/,10X,'Solute #',12X,'File Name',/,10X,47('-'))");
    return L;
}

void echo_name(RunState& rs, int j, const std::string& name40) {
    static const fortio::Layout ECHO("(12X,I5,13X,A40)");
    fortio::write(rs.units.echo, ECHO, j, name40);
}

std::string without_trailing_blanks(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// The echo of the first `count` of `total` names as the opening writes it,
// with the heading of the sorbed-concentration names when the next name
// would be the first of them and `next_heading` is set.
void echo_names(RunState& rs, const std::vector<std::string>& names40, std::size_t count,
                std::size_t total, bool next_heading) {
    const std::size_t nsolute = static_cast<std::size_t>(rs.NSOLUTE);
    fortio::write(rs.units.echo, names_heading());
    for (std::size_t k = 0; k < count; ++k) {
        if (k == nsolute) fortio::write(rs.units.echo, sorbed_names_heading());
        echo_name(rs, static_cast<int>(k % nsolute) + 1, names40[k]);
    }
    if (next_heading && count == nsolute && count < total)
        fortio::write(rs.units.echo, sorbed_names_heading());
}

// Whether two names lead to the same file, or will once it is created.
bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

// An output name that leads to an input file of the run, to echo.out or to
// an earlier output file: that file's name, else an empty text.
std::string taken_name(const Units& u, const std::string& name,
                       const std::vector<std::string>& earlier) {
    for (const std::string* input : {&u.control.name, &u.param.name, &u.flow.name, &u.data.name,
                                     &u.settings.name})
        if (!input->empty() && same_file(name, *input)) return *input;
    if (same_file(name, "echo.out")) return "echo.out";
    for (const std::string& other : earlier)
        if (!other.empty() && same_file(name, other)) return other;
    return {};
}

// Creates the output file `name`; a file that cannot be created stops the
// run with a report naming it.
void open_output(std::ofstream& file, const std::string& name) {
    static const fortio::Layout CANNOT(
        "(//,2X,'Error: Output File Cannot Be Created.',//,"
        "2X,'Output File : ',A,/,2X,'Reason      : ',A,//)");
    errno = 0;
    if (!name.empty()) file.open(name, std::ios::out | std::ios::trunc);
    if (name.empty() || !file.is_open()) {
        const std::string shown = name.empty() ? "(blank name)" : name;
        const std::string reason = errno != 0 ? std::strerror(errno) : "cannot be opened for writing";
        throw RunError(fortio::format(CANNOT, shown, reason));
    }
}

}  // namespace

void openfile2(RunState& rs) {
    static const fortio::Layout NAME("(A40)");
    static const fortio::Layout TAKEN(
        "(//,2X,'Error: An output file may not replace another file of the run.',//,2X,"
        "'Output File Specified : ',A,/,2X,'File of the Run       : ',A,//)");
    auto& u = rs.units;
    const std::size_t nsolute = static_cast<std::size_t>(rs.NSOLUTE);
    const std::size_t count = nsolute * (rs.ISORB == 1 ? 2 : 1);

    // Every name is read and checked before any file is created, so that a
    // refused run leaves every file as it was.
    std::vector<std::string> names40, names;
    std::string line;
    for (std::size_t k = 0; k < count; ++k) {
        try {
            getline(u.control, line);
        } catch (const fortio::ReadError&) {
            echo_names(rs, names40, k, count, true);
            throw;
        }
        fortio::FieldReader fields(line, NAME, u.control.name, u.control.lineno);
        names40.emplace_back(fields.text());
        names.push_back(without_trailing_blanks(names40.back()));
        if (names.back().empty()) continue;  // reported when it is opened
        const std::vector<std::string> earlier(names.begin(), names.end() - 1);
        const std::string taken = taken_name(rs.units, names.back(), earlier);
        if (!taken.empty()) {
            echo_names(rs, names40, k + 1, count, false);
            fatal_input(rs, fortio::format(TAKEN, names.back(), taken));
        }
    }

    fortio::write(u.echo, names_heading());
    for (std::size_t k = 0; k < count; ++k) {
        const int j = static_cast<int>(k % nsolute) + 1;
        if (k == nsolute) fortio::write(u.echo, sorbed_names_heading());
        const bool sorbed = k >= nsolute;
        open_output(sorbed ? u.sorbout[j - 1] : u.out[j - 1], names[k]);
        (sorbed ? u.sorbname : u.outname)[j - 1] = names[k];
        echo_name(rs, j, names40[k]);
    }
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
    if (rs.RUNTYPE == RunType::SteadyState) return;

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
