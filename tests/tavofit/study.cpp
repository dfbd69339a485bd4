/*
 * Builds the input files of a small tracer study as text, runs tavo on them and turns the printed
 * output back into numbers, which then serve as noisy observations for a fit. A fit test calls
 * simulate first, passes its records to write_data, then writes the settings and the fit's control
 * file. FitRun carries out the fit inside the test process, and report_estimates reads the
 * estimates back from its report. The functions share nothing but the files in the study
 * directory, whose fixed names link them.
 */
#include "study.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/files.hpp"
#include "support/run.hpp"
#include "driver.hpp"
#include "input/runfiles.hpp"
#include "fitparams.hpp"
#include "observations.hpp"
#include "reachest.hpp"

namespace fs = std::filesystem;

namespace study {

namespace {

// Thirteen columns wide: 0.005 becomes 5.000000E-03 with one blank before it. Calls are chained
// without a separator, so the width alone keeps neighbouring values apart.
std::string f13(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%13.6E", v);
    return buf;
}

}  // namespace

void write_params(const fs::path& dir, const std::string& name, const Study& s) {
    std::ofstream f(dir / name);
    // One reach with a nonzero rate is enough to set the decay flag, and then every reach gets a
    // rate line, zeros included.
    bool decay = false;
    for (const Reach& r : s.reaches) decay = decay || r.lambda != 0.0;
    f << "Tracer study of the fit tests\n    1\n" << f13(s.pstep) << "\n" << f13(s.tstep) << "\n"
      << f13(0.0) << "\n" << f13(s.tfinal) << "\n" << f13(0.0) << "\n" << f13(0.0) << "\n";
    char buf[128];
    std::snprintf(buf, sizeof buf, "%5zu\n", s.reaches.size());
    f << buf;
    for (const Reach& r : s.reaches) {
        std::snprintf(buf, sizeof buf, "%5d%s%s%s%s\n", r.nseg, f13(r.length).c_str(),
                      f13(r.disp).c_str(), f13(r.area2).c_str(), f13(r.alpha).c_str());
        f << buf;
    }
    f << "    1" << (decay ? "    1" : "    0") << "    0\n";
    if (decay)
        for (const Reach& r : s.reaches) f << f13(r.lambda) << f13(0.0) << "\n";
    std::snprintf(buf, sizeof buf, "%5zu    1\n", s.prtloc.size());
    f << buf;
    for (double x : s.prtloc) f << f13(x) << "\n";
    f << "    3    1\n" << f13(0.0) << f13(1.0) << "\n" << f13(0.05) << f13(10.0) << "\n"
      << f13(0.25) << f13(1.0) << "\n";
}

void write_flow(const fs::path& dir, const Study& s) {
    std::ofstream f(dir / "flow.inp");
    if (!s.unsteady) {
        f << f13(0.0) << "\n" << f13(s.q) << "\n";
        for (std::size_t k = 0; k < s.reaches.size(); ++k)
            f << f13(0.0) << f13(0.0) << f13(s.area) << f13(0.0) << "\n";
        return;
    }
    // The second flow location lies 1.0 beyond the end of the last reach, so reaches of 200 and
    // 150 give 351.
    double length = 0.0;
    for (const Reach& r : s.reaches) length += r.length;
    f << f13(1.0) << "\n    2\n" << f13(0.0) << "\n" << f13(length + 1.0) << "\n";
    // Set 0 repeats the steady values; with q 0.1 and area 0.5 the later sets have 0.12 and 0.55,
    // then 0.14 and 0.6.
    for (int set = 0; set < 3; ++set) {
        const double q = s.q * (1.0 + 0.2 * set), a = s.area * (1.0 + 0.1 * set);
        f << f13(0.0) << f13(0.0) << "\n" << f13(q) << f13(q) << "\n" << f13(a) << f13(a) << "\n"
          << f13(0.0) << f13(0.0) << "\n";
    }
}

// Leaves flow.inp in place for a later fit, and a control.inp that write_fit_control must replace
// before tavofit runs.
std::vector<std::vector<double>> simulate(const fs::path& dir, const Study& s) {
    write_params(dir, "truth.inp", s);
    write_flow(dir, s);
    support::write_file(dir / "control.inp", "truth.inp\nflow.inp\ntruth.out\n");
    const support::RunResult run = support::run_in(TAVO_BIN, dir);
    if (run.status != 0) throw std::runtime_error("tavo failed: " + run.console);
    std::vector<std::vector<double>> records;
    std::istringstream in(support::read_file(dir / "truth.out"));
    for (std::string line; std::getline(in, line);) records.push_back(numbers(line));
    return records;
}

std::vector<double> numbers(const std::string& line) {
    std::istringstream fields(line);
    std::vector<double> v;
    for (double x; fields >> x;) v.push_back(x);
    return v;
}

void first_fit(FitRun& run) {
    RunState& rs = *run.rs;
    FitState& f = *run.fs;
    f.ireach = 1;
    readobs(rs, f.obs, 1);
    f.segfirst = 1;
    f.nfit = 1;
    f.seglast = fitend(rs, 1);
    // The fit's time reaches two steps past the last observation.
    f.tfit = f.obs.xm(f.obs.N) + 2.0 * rs.TSTEP;
    startpar(rs, 1, f.PAR.data());
    std::fill(f.obswt.begin(), f.obswt.end(), 1.0);
}

void write_data(const fs::path& dir, const Study& s, const std::vector<std::vector<double>>& records,
                const std::vector<int>& reach_of_site, double noise, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::ofstream f(dir / "data.inp");
    char buf[64];
    for (std::size_t r = 1; r <= s.reaches.size(); ++r) {
        int site = 0;
        // Column 0 of a record is the time, hence the + 1: with {1, 2}, reach 2 is found at k = 1
        // and reads column 2. Zero means that no site belongs to the reach, which then gets a
        // count of 0 and no rows.
        for (std::size_t k = 0; k < reach_of_site.size(); ++k)
            if (reach_of_site[k] == static_cast<int>(r)) site = static_cast<int>(k) + 1;
        std::vector<std::pair<double, double>> obs;
        double peak = 0.0;
        // The peak is taken over all records, also those outside the observation window, so the
        // window does not change the size of additive noise.
        if (site != 0)
            for (const auto& rec : records) peak = std::max(peak, rec[site]);
        if (site != 0)
            for (const auto& rec : records)
                if (rec[0] > s.obs_from && rec[0] <= s.obs_to)
                    obs.emplace_back(rec[0], s.additive_noise
                                                 ? rec[site] + noise * peak * normal(gen)
                                                 : rec[site] * (1.0 + noise * normal(gen)));
        std::snprintf(buf, sizeof buf, "%5zu\n", obs.size());
        f << buf;
        for (const auto& [t, c] : obs) {
            std::snprintf(buf, sizeof buf, "%15.6f%15.7E\n", t, c);
            f << buf;
        }
    }
}

void write_settings(const fs::path& dir, int iweight, const std::vector<int>& est) {
    std::ofstream f(dir / "settings.inp");
    f << "    " << iweight << "\n    1\n    0\n11112\n           0.\n           0.\n           0.\n";
    for (int i = 1; i <= NPARMAX; ++i) {
        bool e = false;
        for (int k : est) e = e || k == i;
        // An estimated parameter gets 0 and the others 1: est {1, 3, 4} starts the column 0, 1, 0,
        // 0, 1.
        f << (e ? "    0" : "    1") << "           1.\n";
    }
}

void write_fit_control(const fs::path& dir, const std::string& params) {
    support::write_file(dir / "control.inp", params +
                                             "\nflow.inp\ndata.inp\nsettings.inp\nestimates.out\n"
                                             "report.out\nfitted.out\n");
}

// The old directory is saved before the body changes it. In fs::current_path the name before ::
// can only be a namespace or type, so the member fs does not hide the alias.
FitRun::FitRun(const fs::path& dir)
    : rs(std::make_unique<RunState>(TAVOFIT_LIMITS)),
      fs(std::make_unique<FitState>(TAVOFIT_LIMITS)),
      old_cwd(fs::current_path()) {
    fs::current_path(dir);
    // Static, so the pointer stays valid after the run ends; the text of successive runs gathers
    // in it.
    static std::ostringstream console;
    rs->console = &console;
}

// The working directory belongs to the whole process, so runs that overlap must end in reverse
// order to restore it.
FitRun::~FitRun() { fs::current_path(old_cwd); }

void FitRun::all() {
    maininit(*rs, *fs);
    reachest(*rs, *fs);
    mainrun(*rs);
    closef(*rs);
}

std::vector<std::vector<Estimate>> report_estimates(const fs::path& report) {
    std::vector<std::vector<Estimate>> fits;
    std::istringstream in(support::read_file(report));
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
        if (line.find("95 PERCENT CONFIDENCE LIMITS") != std::string::npos) {
            // Each heading opens a new fit, which stays in the result, empty, if no row below it
            // is kept.
            fits.emplace_back();
            table = true;
            std::getline(in, line);  // column titles
            std::getline(in, line);  // empty
            continue;
        }
        if (!table) continue;
        std::istringstream fields(line);
        Estimate e{};
        std::string fixed;
        // The first line that does not begin with an integer and a second field, such as an empty
        // one, ends the table.
        if (!(fields >> e.index >> fixed)) {
            table = false;
            continue;
        }
        if (fixed != "NO") continue;
        double ratio;
        // The ratio is read only to step over its column to the limits.
        fields >> e.value >> e.sd >> ratio >> e.lower >> e.upper;
        fits.back().push_back(e);
    }
    return fits;
}

}  // namespace study
