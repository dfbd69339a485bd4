// The lines tavofit writes, driven through its own routines and compared
// byte for byte with the same formats written by a Fortran compiler
// (tests/tools/fitlayouts rebuilds data/layouts/).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "reports.hpp"
#include "model.hpp"
#include "observations.hpp"
#include "reachest.hpp"
#include "runstate.hpp"
#include "settings.hpp"
#include "support/files.hpp"

namespace fs = std::filesystem;

namespace {

std::string golden(const std::string& name) {
    return support::read_file(fs::path(TEST_DATA_DIR) / "layouts" / name);
}

const std::string notice = "   **** Fatal Input Error, See file echo.out ****\n";

// gfortran's text with the one field it fills with asterisks printed whole,
// as the programs print a count or reach number too wide for its field.
std::string whole(std::string text, const std::string& asterisks, const std::string& digits) {
    const std::size_t at = text.find(asterisks);
    if (at == std::string::npos) throw std::runtime_error("no " + asterisks);
    return text.replace(at, asterisks.size(), digits);
}

// A run state of tavofit whose echo, console and parameter estimates file
// write into strings, and whose settings and data files are read from texts.
struct FitRun {
    std::ostringstream echo, console, estimates;
    fs::path dir;
    std::unique_ptr<RunState> rs =
        std::make_unique<RunState>(TAVOFIT_LIMITS, StudySize::at_limits(TAVOFIT_LIMITS));

    FitRun() {
        rs->units.echo.std::ostream::rdbuf(echo.rdbuf());
        rs->units.estimates.std::ostream::rdbuf(estimates.rdbuf());
        rs->console = &console;
        dir = support::make_temp_dir("tavofit-layouts");
    }
    ~FitRun() {
        rs->units.echo.std::ostream::rdbuf(nullptr);
        rs->units.estimates.std::ostream::rdbuf(nullptr);
        fs::remove_all(dir);
    }
    void open(InputFile& file, const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        file.stream.open(p);
        file.name = name;
    }
    // The message of the fatal report just written: the console without its
    // notice. The echo file must end with the same message.
    std::string fatal_message() {
        std::string c = console.str();
        console.str("");
        EXPECT_GE(c.size(), notice.size());
        EXPECT_EQ(c.substr(c.size() - notice.size()), notice);
        c.resize(c.size() - notice.size());
        const std::string e = echo.str();
        EXPECT_EQ(e.substr(e.size() - std::min(e.size(), c.size())), c);
        return c;
    }
};

// A settings file: the seven control records, then IFIXED and SCALE of each
// of the ten parameters.
std::string settings_file(const std::string& head, const std::array<int, 10>& ifixed,
                          const std::array<std::string, 10>& scale) {
    std::string s = head;
    for (int i = 0; i < 10; ++i) {
        std::string rec = std::to_string(ifixed[i]);
        rec = std::string(5 - rec.size(), ' ') + rec + scale[i];
        s += rec + "\n";
    }
    return s;
}

const std::string control_records =
    "# IWEIGHT, IVAPRX, MIT, NPRT, DELTA, STOPP, STOPSS\n"
    "    1\n3\n   50\n   -1\n0.5\n  1.0E-8\n\n";

TEST(SettingsLayouts, EchoAndModelParametersTable) {
    FitRun run;
    std::array<int, 10> ifixed;
    for (int i = 1; i <= 10; ++i) ifixed[i - 1] = i % 3 == 1 ? 0 : (i % 2 == 0 ? 1 : -1);
    run.open(run.rs->units.settings, "settings.inp",
             settings_file(control_records, ifixed,
                           {"          1.0", "       1.0E-3", "", "           25", "     123456.7",
                            "      1.0E-12", "         -2.5", "            1",
                            "9.87654321E99", "      1.0E100"}));
    Settings set;
    starinit(*run.rs, set, 10);
    EXPECT_EQ(run.echo.str(), golden("settings_echo.txt"));
    EXPECT_EQ(run.console.str(), "");

    // Parameters 1, 4, 7 and 10 are estimated; IFIXED -1 counts as fixed.
    EXPECT_EQ(set.NPARE, 4);
    const std::array<std::string, 4> row1{"Dispersion", " Storage  ", "Accessible", " S. Zone  "};
    const std::array<std::string, 4> row2{"  Coeff.  ", "   Rate   ", " Sediment ", "Sorp. Rate"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(set.labels[0][k], row1[k]);
        EXPECT_EQ(set.labels[1][k], row2[k]);
    }
    EXPECT_EQ(set.NPRT, -1);
    EXPECT_DOUBLE_EQ(set.STOPSS, 0.0);
    EXPECT_DOUBLE_EQ(set.SCALE[7], 1.0);  // an integer in the F13.0 field
}

TEST(SettingsLayouts, WeightRevisionOptionRejected) {
    std::string messages;
    for (const char* iweight : {"    2", "-1"}) {
        FitRun run;
        run.open(run.rs->units.settings, "settings.inp", std::string(iweight) + "\n");
        Settings set;
        EXPECT_THROW(starinit(*run.rs, set, 10), FatalInputStop);
        messages += run.fatal_message();
    }
    EXPECT_EQ(messages, golden("iweight_error.txt"));
}

// The echo block of reach r as readobs writes it; the observations of a
// dynamic run are 0.01 hr apart after one hour.
std::string observation_block(FitRun& run, int r, const std::string& data) {
    const std::size_t before = run.echo.str().size();
    run.open(run.rs->units.data, "data" + std::to_string(r) + ".inp", data);
    Observations obs(run.rs->lim.MAXOBS);
    readobs(*run.rs, obs, r);
    run.rs->units.data.stream.close();
    return run.echo.str().substr(before);
}

std::string dynamic_data(int n) {
    std::string s = std::to_string(n) + "\n";
    char rec[32];
    for (int i = 1; i <= n; ++i) {
        std::snprintf(rec, sizeof rec, "%15.2f\n", 1.0 + 0.01 * i);  // concentration blank: 0
        s += rec;
    }
    return s;
}

std::string first_lines(const std::string& text, int n) {
    std::size_t pos = 0;
    for (int k = 0; k < n && pos != std::string::npos; ++k) {
        pos = text.find('\n', pos);
        if (pos != std::string::npos) ++pos;
    }
    return text.substr(0, pos);
}

TEST(ObservationLayouts, EchoBlocksAndWarning) {
    FitRun run;
    RunState& rs = *run.rs;
    // Steady state: two segment centres wide apart, so that no observation
    // below is moved or rejected.
    rs.RUNTYPE = RunType::SteadyState;
    rs.NSEG = 2;
    rs.dist(1) = -10.0;
    rs.dist(2) = 2.0e6;
    std::string echo = observation_block(run, 1,
                                         "# reach 1\n    8\n"
                                         "           0.08    4.20663E-07\n"
                                         "      1234.5678           12.5\n"
                                         "   123456.78901              3\n"
                                         "      1234567.0            1.0\n"
                                         "           -5.0        -1.0D-3\n"
                                         "                              \n"
                                         "             10        1.0E100\n"
                                         "            2.0        9.99999\n");
    // The warning of an observation upstream of the first segment centre.
    Observations moved(rs.lim.MAXOBS);
    moved.xm(1) = -3.25;
    rs.dist(1) = 12.5;
    const std::size_t before = run.echo.str().size();
    weights2(rs, rs.NSEG, moved.obsseg, moved.obsfrac, moved.xm, rs.dist, 1);
    echo += run.echo.str().substr(before);
    EXPECT_DOUBLE_EQ(moved.xm(1), 12.5);
    EXPECT_EQ(moved.obsseg(1), 1);
    EXPECT_DOUBLE_EQ(moved.obsfrac(1), 0.0);

    // Dynamic run: a count above 999 does not fit its three columns and
    // prints whole.
    rs.RUNTYPE = RunType::Conservative;
    rs.TSTART = 0.0;
    rs.TSTEP = 0.005;
    echo += first_lines(observation_block(run, 2, dynamic_data(1000)), 8);
    echo += observation_block(run, 3, "    0    7    7    7    7    7    7    7\n");
    EXPECT_EQ(echo, whole(golden("observations_echo.txt"), "Observations:***", "Observations:1000"));
}

TEST(ObservationLayouts, CountLimit) {
    FitRun run;
    run.rs->RUNTYPE = RunType::Conservative;
    run.rs->TSTEP = 0.005;
    // 20000 observations are accepted.
    run.open(run.rs->units.data, "full.inp", dynamic_data(20000));
    Observations obs(run.rs->lim.MAXOBS);
    readobs(*run.rs, obs, 1);
    EXPECT_EQ(obs.N, 20000);
    EXPECT_DOUBLE_EQ(obs.xm(20000), 201.0);
    run.rs->units.data.stream.close();
    // 20001 are not: the report comes before the echo heading of the reach.
    const std::size_t before = run.echo.str().size();
    run.open(run.rs->units.data, "over.inp", "20001\n");
    EXPECT_THROW(readobs(*run.rs, obs, 2), FatalInputStop);
    EXPECT_EQ(run.echo.str().find("Reach #  2", before), std::string::npos);
}

TEST(ObservationLayouts, ErrorReports) {
    std::string messages;
    auto report = [&messages](auto&& raise) {
        FitRun run;
        EXPECT_THROW(raise(run), FatalInputStop);
        messages += run.fatal_message();
    };
    report([](FitRun& run) {  // through readobs
        run.rs->RUNTYPE = RunType::Conservative;
        run.open(run.rs->units.data, "data.inp", "20001\n");
        Observations obs(run.rs->lim.MAXOBS);
        readobs(*run.rs, obs, 1);
    });
    report([](FitRun& run) { error4(*run.rs, ObsCountCode::TooMany, 123456, run.rs->lim.MAXOBS); });
    auto check = [&report](double first, double second, int i) {
        report([=](FitRun& run) {
            Array1<double> xm(2);
            xm(1) = first;
            xm(2) = second;
            datachk(*run.rs, xm, i, 0.005, 0.0);
        });
    };
    check(0.005, 0.0, 1);   // code 1: at the start time plus one step
    check(0.3, 0.25, 2);    // code 2: back in time
    check(0.1, 0.104, 2);   // code 3: closer than one step
    report([](FitRun& run) {  // code 4: beyond the last segment centre
        RunState& rs = *run.rs;
        Observations obs(rs.lim.MAXOBS);
        obs.xm(1) = 995.0;
        rs.dist(1) = 10.0;
        rs.dist(2) = 990.0;
        weights2(rs, 2, obs.obsseg, obs.obsfrac, obs.xm, rs.dist, 1);
    });
    report([](FitRun& run) { error5(*run.rs, ObsValueCode::BeyondStream, 1.5e10, -2.0e-3); });
    EXPECT_EQ(messages, golden("observation_errors.txt"));
}

// For 3 (parameters 1, 3 and 4), 6, 7, 8, 0 and 10 estimated parameters: the
// heading of the fit, one trace record and the table of the estimates.
TEST(EstimatesFileLayouts, HeadingsTraceAndTable) {
    const double values[10] = {1.98541, 0.500784, 9.94463e-4, -2.5e-12, 0.0,
                               123456.7, 1.0e100, 1.0e-100, 7.0, 0.3};
    const int counts[6] = {3, 6, 7, 8, 0, 10};
    std::string written;
    for (int k = 1; k <= 6; ++k) {
        const int n = counts[k - 1];
        std::array<int, 10> ifixed;
        ifixed.fill(1);
        std::array<int, 10> order{};  // parameter of the j-th estimated value
        for (int j = 0; j < n; ++j) order[j] = n == 3 ? std::array<int, 3>{0, 2, 3}[j] : j;
        for (int j = 0; j < n; ++j) ifixed[order[j]] = 0;
        FitRun run;
        run.open(run.rs->units.settings, "settings.inp",
                 settings_file("0\n0\n0\n0\n\n\n\n", ifixed, {}));
        Settings set;
        starinit(*run.rs, set, 10);
        ASSERT_EQ(set.NPARE, n);
        double PAR[10];
        for (double& p : PAR) p = 42.0;  // a fixed parameter is never written
        for (int j = 0; j < n; ++j) PAR[order[j]] = values[j];

        estimation_heading(run.estimates, set, k);
        trace(*run.rs, set, PAR, 10);
        estimates_table(run.estimates, set, 100 * k, PAR, 10);
        written += run.estimates.str();
    }
    EXPECT_EQ(written, golden("estimates_file.txt"));
}

TEST(EngineReportLayouts, LineBeforeEachFit) {
    std::ostringstream report;
    report_line(report, 1);
    report_line(report, 1000);
    EXPECT_EQ(report.str(), whole(golden("report_line.txt"), "Reach #***", "Reach #1000"));
}

}  // namespace
