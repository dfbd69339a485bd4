// The report of real fits of small models whose solution is known: the
// switches of NPRT and the final forms of the error codes, with the lines
// whose values do not depend on the engine's numerical path compared with
// the text a Fortran compiler writes through the same layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lsq/nlswc.hpp"
#include "support/files.hpp"

namespace {

using support::lines_of;

std::string data_file(const std::string& name) {
    return support::read_file(std::string(TEST_DATA_DIR "/report/") + name);
}

// Index of the first line at or after `from` where `block` starts, or -1.
long find_block(const std::vector<std::string>& lines, const std::vector<std::string>& block,
                std::size_t from = 0) {
    if (block.size() > lines.size()) return -1;
    for (std::size_t i = from; i + block.size() <= lines.size(); ++i)
        if (std::equal(block.begin(), block.end(), lines.begin() + i)) return static_cast<long>(i);
    return -1;
}

long find_line(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0) {
    return find_block(lines, {text}, from);
}

// Straight line b1 + b2 x, or the decay b1 exp(-b2 x).
void line_model(const double* b, int, const double* xm, int n, int, int, double* f, double*) {
    for (int i = 0; i < n; ++i) f[i] = b[0] + b[1] * xm[i];
}
void decay_model(const double* b, int, const double* xm, int n, int, int, double* f, double*) {
    for (int i = 0; i < n; ++i) f[i] = b[0] * std::exp(-b[1] * xm[i]);
}

struct Fit {
    std::vector<double> x, y, wt, par, res, stp, scale;
    std::vector<int> ifixed;
    lsq::ModelRoutine model = line_model;
    int mit = 0;
    Fit(std::vector<double> xs, std::vector<double> ys, std::vector<double> start)
        : x(std::move(xs)), y(std::move(ys)), par(std::move(start)) {
        wt.assign(y.size(), 1.0);
        res.assign(y.size(), 0.0);
        stp.assign(par.size(), 0.0);
        scale.assign(par.size(), 0.0);
        ifixed.assign(par.size(), 0);
    }
    int call(int nprt, std::string& report) {
        std::ostringstream os;
        const int n = static_cast<int>(y.size());
        const int e = lsq::nlswc(y.data(), wt.data(), x.data(), n, 1, n, model, par.data(),
                                 static_cast<int>(par.size()), res.data(), 100000, ifixed.data(),
                                 stp.data(), mit, -1.0, -1.0, scale.data(), 0.0, 1, nprt, os);
        report = os.str();
        return e;
    }
};

// y = 1 + 2x + e on x = 0..9, e nearly orthogonal to 1 and x.
Fit straight_line() {
    const double e[] = {0.1355, 0.2274, -0.3124, -0.3489, 0.2066,
                        0.222, -0.218, -0.1182, 0.2115, -0.0054};
    std::vector<double> x, y;
    for (int i = 0; i < 10; ++i) {
        x.push_back(i);
        y.push_back(1.0 + 2.0 * i + e[i]);
    }
    return Fit(x, y, {0.5, 1.0});
}

// A decay curve with a little scatter, n observations.
Fit decay(int n) {
    std::vector<double> x, y;
    for (int i = 0; i < n; ++i) {
        x.push_back(0.5 * i);
        y.push_back(3.0 * std::exp(-0.4 * x.back()) + 0.01 * std::cos(2.0 * i));
    }
    Fit f(x, y, {2.0, 0.3});
    f.model = decay_model;
    return f;
}

// The plots of a fit whose residuals, leverages and so standardized
// residuals are known: the whole section as the layouts write it.
TEST(ReportOfAFit, ResidualPlots) {
    Fit f = straight_line();
    std::string report;
    ASSERT_EQ(f.call(10, report), 0);
    EXPECT_NEAR(f.par[0], 1.0000181818181826, 1e-8);
    EXPECT_NEAR(f.par[1], 1.9999981818181816, 1e-8);
    const auto lines = lines_of(report);
    const auto plots = lines_of(data_file("fit_plots.txt"));
    ASSERT_EQ(lines.size(), 4 + plots.size()) << report;  // the page heading, then the plots
    EXPECT_EQ(find_block(lines, plots), 4) << report;
}

TEST(ReportOfAFit, NegativeNprtReadsAs11112) {
    Fit a = decay(12), b = decay(12);
    std::string ra, rb;
    ASSERT_EQ(a.call(-1, ra), 0);
    ASSERT_EQ(b.call(11112, rb), 0);
    EXPECT_EQ(ra, rb);
    EXPECT_NE(ra.find("VARIANCE-COVARIANCE AND CORRELATION MATRICES"), std::string::npos);
}

TEST(ReportOfAFit, Nprt11111HasEstimatesButNoMatrix) {
    Fit f = decay(12);
    std::string report;
    ASSERT_EQ(f.call(11111, report), 0);
    const auto lines = lines_of(report);
    EXPECT_GE(find_line(lines, "                                                             95 PERCENT CONFIDENCE LIMITS"), 0);
    EXPECT_GE(find_line(lines, " RESULTS FROM LEAST SQUARES FIT"), 0);
    EXPECT_EQ(report.find("VARIANCE-COVARIANCE"), std::string::npos);
}

// Fifty observations with d3 = 1: rows 1 to 40, the dot lines, row 50.
TEST(ReportOfAFit, BriefTableOfFiftyRows) {
    Fit f = decay(50);
    std::string report;
    ASSERT_EQ(f.call(100, report), 0);
    const auto lines = lines_of(report);
    const long dots = find_block(lines, lines_of(data_file("fit_dots.txt")));
    ASSERT_GT(dots, 40) << report;
    EXPECT_EQ(lines[dots - 1].substr(0, 5), "   40");
    EXPECT_EQ(lines[dots + 9].substr(0, 5), "   50");
    for (const auto& line : lines) {
        const int row = std::atoi(line.substr(0, 5).c_str());
        EXPECT_FALSE(line.size() > 5 && line[0] == ' ' && row > 40 && row < 50) << line;
    }
}

// The iteration limit with d2 = 2: the reports before it, the limit line in
// place of the last one, then the banner and the message of error code 6.
TEST(ReportOfAFit, IterationLimitReached) {
    Fit f = decay(12);
    f.par = {0.5, 2.0};
    f.mit = 3;
    std::string report;
    ASSERT_EQ(f.call(2002, report), 6);
    const auto lines = lines_of(report);
    const long first = find_line(lines, " ITERATION NUMBER    1");
    const long second = find_line(lines, " ITERATION NUMBER    2");
    const long limit = find_line(lines, " ***** ITERATION LIMIT REACHED *****");
    const long banner = find_line(lines, "  W      W     AA     RRRRRRR   N      N    IIII    N      N    GGG");
    const long message = find_line(lines, " PROGRAM DID NOT CONVERGE IN THE NUMBER OF ITERATIONS OR NUMBER OF MODEL SUBROUTINE CALLS ALLOWED.");
    const long note = find_line(lines, " THE FOLLOWING SUMMARY SHOULD BE USED TO ANALYZE THE ABOVE MENTIONED PROBLEMS.");
    EXPECT_TRUE(0 <= first && first < second && second < limit && limit < banner && banner < message &&
                message < note)
        << report;
    EXPECT_EQ(find_line(lines, " ITERATION NUMBER    3"), -1);
    EXPECT_EQ(lines[limit - 1], "");
    // The results table shows no standard deviations.
    EXPECT_GE(find_line(lines, " *  NC  -  VALUE NOT COMPUTED BECAUSE CONVERGENCE PROBLEMS PREVENTED THE COVARIANCE MATRIX FROM BEING COMPUTED."), 0);
}

// No degrees of freedom: the estimates alone and the note that no analysis
// is possible.
TEST(ReportOfAFit, NoDegreesOfFreedom) {
    Fit f({0.0, 1.0}, {1.0, 3.0}, {0.5, 1.0});
    std::string report;
    ASSERT_EQ(f.call(1, report), 0);
    const auto lines = lines_of(report);
    const auto want = lines_of(data_file("no_freedom_00001.txt"));
    EXPECT_GE(find_block(lines, lines_of(data_file("fit_exact_estimates.txt"))), 0) << report;
    EXPECT_EQ(lines.back(), want.back());
    EXPECT_GE(find_line(lines, " BASED ON DEGREES OF FREEDOM        2 -   2 =    0"), 0);
}

// An exact fit with degrees of freedom left.
TEST(ReportOfAFit, ExactFit) {
    Fit f({0.0, 1.0, 2.0, 3.0, 4.0}, {1.0, 3.0, 5.0, 7.0, 9.0}, {0.5, 1.0});
    std::string report;
    ASSERT_EQ(f.call(1, report), 0);
    const auto lines = lines_of(report);
    const auto want = lines_of(data_file("exact_01001.txt"));
    EXPECT_GE(find_block(lines, lines_of(data_file("fit_exact_estimates.txt"))), 0) << report;
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              std::vector<std::string>(want.end() - 3, want.end()));
}

// Exact already at the starting values: the degrees of freedom are still
// NNZW - NPARE, and the note is the one of an exact fit.
TEST(ReportOfAFit, ExactAtTheStart) {
    Fit f({0.0, 1.0, 2.0, 3.0, 4.0}, {1.0, 3.0, 5.0, 7.0, 9.0}, {1.0, 2.0});
    std::string report;
    ASSERT_EQ(f.call(1, report), 0);
    const auto lines = lines_of(report);
    const auto want = lines_of(data_file("exact_01001.txt"));
    EXPECT_GE(find_block(lines, lines_of(data_file("fit_exact_estimates.txt"))), 0) << report;
    EXPECT_GE(find_line(lines, " BASED ON DEGREES OF FREEDOM        5 -   2 =    3"), 0) << report;
    EXPECT_EQ(find_line(lines, " APPROXIMATE CONDITION NUMBER             0.000000    "), -1) << report;
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              std::vector<std::string>(want.end() - 3, want.end()));
}

// All ten parameters fixed: the argument report alone, PAR unchanged.
TEST(ReportOfAFit, AllTenParametersFixed) {
    std::vector<double> start;
    for (int k = 1; k <= 10; ++k) start.push_back(0.5 * k);
    Fit f({0.0, 1.0, 2.0, 3.0, 4.0}, {1.0, 3.0, 5.0, 7.0, 9.0}, start);
    f.ifixed.assign(10, 1);
    std::string report;
    ASSERT_EQ(f.call(11112, report), 1);
    EXPECT_EQ(f.par, start);
    EXPECT_EQ(report, data_file("none_estimated.txt"));
}

// NPRT 10000: the step sizes and the initial summary, nothing after them.
TEST(ReportOfAFit, Nprt10000IsTheInitialSummaryAlone) {
    Fit f = decay(12);
    std::string report;
    ASSERT_EQ(f.call(10000, report), 0);
    const auto lines = lines_of(report);
    ASSERT_FALSE(lines.empty());
    EXPECT_GE(find_line(lines, " NUMBER OF OBSERVATIONS                                                (N)    12"), 0);
    EXPECT_EQ(lines.back().rfind(" RESIDUAL STANDARD DEVIATION FOR INPUT PARAMETER VALUES              (RSD) ", 0), 0u)
        << report;
}

}  // namespace
