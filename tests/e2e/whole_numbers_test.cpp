// Counts and reach numbers at the limits print whole in every file a fit
// writes: a steady-state fit of 1000 reaches of 10 segments (10000
// segments), 1000 print locations, 20000 boundary conditions and 20000
// observations in the last reach, where the layouts' fields hold 3 or 4
// digits. The files of a study whose values fit are the stored cases'.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "support/files.hpp"
#include "support/run.hpp"

namespace fs = std::filesystem;

namespace {

std::string f13(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%13.6E", v);
    return buf;
}

std::map<std::string, std::string> study() {
    constexpr int reaches = 1000, nseg = 10, locations = 1000, conditions = 20000, n = 20000;
    constexpr double length = 10.0;
    // Steady state (time step 0), one solute decaying in the main channel.
    std::string p = "Whole numbers at the limits\n    1\n";
    for (int k = 0; k < 6; ++k) p += f13(0) + "\n";
    p += " 1000\n";
    for (int r = 0; r < reaches; ++r)
        p += "   " + std::to_string(nseg) + f13(length) + f13(1.0) + f13(0.3) + f13(1e-4) + "\n";
    p += "    1    1    0\n";
    for (int r = 0; r < reaches; ++r) p += f13(1e-6) + f13(0.0) + "\n";
    p += " 1000    0\n";
    for (int k = 1; k <= locations; ++k) p += f13(length * k - 5.0) + "\n";
    p += "20000    1\n";
    for (int k = 0; k < conditions; ++k) p += f13(k) + f13(10.0) + "\n";
    std::string flow = f13(0) + "\n" + f13(0.2) + "\n";
    for (int r = 0; r < reaches; ++r) flow += f13(0) + f13(0) + f13(1.0) + f13(0) + "\n";
    // Reach 1000 is observed: 20000 distances inside it, a little off the
    // profile of the starting values.
    std::string data;
    for (int r = 1; r < reaches; ++r) data += "    0\n";
    data += "20000\n";
    const double first = length * (reaches - 1) + 0.5;
    for (int i = 0; i < n; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%15.6f%15.6E\n", first + 9.0 * i / (n - 1), 7.4 - 1e-6 * i);
        data += buf;
    }
    std::string settings = "    0\n    1\n   10\n00202\n\n\n\n";
    for (int k = 1; k <= 10; ++k) settings += k == 5 ? "    0          1.0\n" : "    1          1.0\n";
    return {{"control.inp", "params.inp\nflow.inp\ndata.inp\nsettings.inp\nestimates.out\nreport.out\n"
                            "profile.out\n"},
            {"params.inp", p},
            {"flow.inp", flow},
            {"data.inp", data},
            {"settings.inp", settings}};
}

TEST(WholeNumbers, CountsAndReachNumbersAtTheLimitsPrintWhole) {
    const auto files = study();
    support::TempDir dir("tavo-whole-numbers");
    for (const auto& [name, text] : files) support::write_file(dir / name, text);
    const support::Outcome run = support::run_with(TAVOFIT_BIN, dir.path(), {});
    ASSERT_EQ(0, run.status) << run.out << run.err;
    const std::string echo = support::read_file(dir / "echo.out");
    const std::string estimates = support::read_file(dir / "estimates.out");
    const std::string report = support::read_file(dir / "report.out");
    const std::pair<const std::string*, const char*> expected[] = {
        {&echo, "\n          Number of Spatial Segments    : 10000\n"},
        {&echo, "\n          Number of Print Locations : 1000\n"},
        {&echo, "\n          Number of Upstream Boundary Conditions: 20000\n"},
        {&echo, "\n          Observed Concentration Data, Reach #999\n"},
        {&echo, "\n          Observed Concentration Data, Reach #1000\n"},
        {&echo, "\n          Number of Observations:20000\n"},
        {&echo, "\n          Number of Observations:  0\n"},
        {&estimates, "\n  Parameter Estimation, Reach #1000\n"},
        {&estimates, "\n  Estimated Parameters, Reach #1000\n"},
        {&report, "\n     STARPAC output for Reach #1000\n"},
        {&report, "\n BASED ON DEGREES OF FREEDOM     20000 -   1 = 19999\n"},
        {&report, "\n 9999                 9994.9993"},
        {&report, "\n 10000                 9994.9998"},
        {&report, "\n 20000                 9999.5000"},
    };
    for (const auto& [text, line] : expected)
        EXPECT_NE(text->find(line), std::string::npos) << line;
    // (The engine report's banners are rows of asterisks.)
    for (const std::string* text : {&echo, &estimates}) EXPECT_EQ(text->find("***"), std::string::npos);
    for (const auto& [name, text] : files) EXPECT_EQ(text, support::read_file(dir / name)) << name;
}

}  // namespace
