// The fit summary: its numbers are the engine's, its sensitivities and
// correlations those of the model, its Damkohler number the formula's, and
// it warns where the storage parameters cannot be identified.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <map>
#include <sstream>

#include "check.hpp"
#include "lsq/fit.hpp"
#include "summary.hpp"
#include "support/files.hpp"
#include "support/run.hpp"
#include "study.hpp"

namespace fs = std::filesystem;
using study::Reach;
using study::Study;

namespace {

// The rows of a summary file, each as its fields (quotes removed).
std::vector<std::vector<std::string>> read_csv(const fs::path& p) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(support::read_file(p));
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> f(1);
        bool quoted = false;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) f.emplace_back();
            else f.back() += c;
        }
        rows.push_back(f);
    }
    return rows;
}

double field(const std::vector<std::string>& row, int k) { return std::stod(row[k]); }

// One reach fitted, the second only carried along.
Study one_site() {
    Study s;
    s.reaches = {{40, 200.0, 0.5, 0.3, 1e-4}, {30, 150.0, 1.0, 0.5, 3e-4}};
    s.prtloc = {190.0, 340.0};
    return s;
}

fs::path fit_with_summary(const Study& s, double noise, const std::vector<int>& est,
                          const std::string& stem, int iweight = 0) {
    const fs::path dir = support::make_temp_dir(stem);
    const auto records = study::simulate(dir, s);
    study::write_params(dir, "start.inp", s);
    study::write_data(dir, s, records, {1}, noise, 11);
    study::write_settings(dir, iweight, est);
    study::write_fit_control(dir, "start.inp");
    const support::RunResult plain = support::run_in(TAVOFIT_BIN, dir);
    EXPECT_EQ(plain.status, 0) << plain.console;
    for (const char* f : {"estimates.out", "report.out", "fitted.out"})
        fs::copy_file(dir / f, dir / (std::string("plain-") + f));
    // The same run with the summary: the files of the run stay as they were.
    study::FitRun run(dir);
    run.fs->summary_name = "summary.csv";
    run.all();
    for (const char* f : {"estimates.out", "report.out", "fitted.out"})
        EXPECT_EQ(support::read_file(dir / f), support::read_file(dir / (std::string("plain-") + f))) << f;
    return dir;
}

TEST(Summary, AgreesWithTheReportAndWithFiniteDifferencesOfTavo) {
    Study s = one_site();
    s.additive_noise = true;
    const fs::path dir = fit_with_summary(s, 0.002, {1, 3, 4}, "tavofit-summary");
    const auto rows = read_csv(dir / "summary.csv");
    ASSERT_EQ(rows.size(), 4u);  // three parameters and the fit row of reach 1

    // Estimates, standard deviations and limits as the engine report prints them.
    const auto report = study::report_estimates(dir / "report.out");
    ASSERT_EQ(report.size(), 1u);
    ASSERT_EQ(report[0].size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const study::Estimate& e = report[0][k];
        for (auto [col, printed] : {std::pair{4, e.value}, {5, e.sd}, {6, e.lower}, {7, e.upper}})
            EXPECT_NEAR(field(rows[k], col), printed, 5e-8 * std::fabs(printed)) << k << " " << col;
    }

    // Sensitivities and correlations from central differences of tavo runs at the estimates.
    Study at = s;
    at.reaches[0].disp = field(rows[0], 4);
    at.reaches[0].area2 = field(rows[1], 4);
    at.reaches[0].alpha = field(rows[2], 4);
    const fs::path fd = support::make_temp_dir("tavofit-fd");
    auto site = [&](const Study& st) {
        std::vector<double> v;
        for (const auto& rec : study::simulate(fd, st))
            if (rec[0] > st.obs_from && rec[0] <= st.obs_to) v.push_back(rec[1]);
        return v;
    };
    const int N = static_cast<int>(site(at).size());
    Eigen::MatrixXd J(N, 3);
    for (int k = 0; k < 3; ++k) {
        Study up = at, down = at;
        double* pu[] = {&up.reaches[0].disp, &up.reaches[0].area2, &up.reaches[0].alpha};
        double* pd[] = {&down.reaches[0].disp, &down.reaches[0].area2, &down.reaches[0].alpha};
        const double b = *pu[k], h = 0.01 * b;
        *pu[k] = b + h;
        *pd[k] = b - h;
        const auto fu = site(up), fdn = site(down);
        for (int i = 0; i < N; ++i) J(i, k) = (fu[i] - fdn[i]) / (2 * h) * b;  // scaled by b
    }
    const Eigen::MatrixXd C = (J.transpose() * J).inverse();
    for (int k = 0; k < 3; ++k) {
        const double css = std::sqrt(J.col(k).squaredNorm() / N);
        EXPECT_NEAR(field(rows[k], 8), css, 0.03 * css) << "css " << k;
        double corr = 0.0;
        for (int l = 0; l < 3; ++l)
            if (l != k) corr = std::max(corr, std::fabs(C(k, l) / std::sqrt(C(k, k) * C(l, l))));
        EXPECT_NEAR(field(rows[k], 9), corr, 0.03 * corr) << "corr " << k;
    }

    // DaI = alpha (1 + A/As) L / u of reach 1 at the estimates (u = Q/A).
    const double u = s.q / s.area;
    const double dai = at.reaches[0].alpha * (1.0 + s.area / at.reaches[0].area2) *
                       at.reaches[0].length / u;
    EXPECT_NEAR(field(rows[3], 19), dai, 1e-9 * dai);
    EXPECT_EQ(rows[3][1], "fit");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rows[k][20], "") << k << " " << rows[k][4] << " " << rows[k][5];  // a well-posed fit: no warning
    fs::remove_all(dir);
    fs::remove_all(fd);
}

TEST(Summary, WarnsWhenTheExchangeIsFarTooFastForTheReach) {
    Study s = one_site();
    s.reaches[0].alpha = 0.05;  // DaI about 130
    const fs::path dir = fit_with_summary(s, 0.01, {1, 3, 4}, "tavofit-fast");
    const auto rows = read_csv(dir / "summary.csv");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_GT(field(rows[3], 19), 100.0);
    EXPECT_NE(rows[3][20].find("outside 0.1 to 10"), std::string::npos) << rows[3][20];
    fs::remove_all(dir);
}

// Multiplicative errors fitted with unit weights: the spread of the
// residuals grows with the prediction, and the summary suggests IWEIGHT 1;
// fitted with IWEIGHT 1 the weighted residuals show no such spread.
TEST(Summary, WarnsOfResidualsGrowingWithThePrediction) {
    for (int iweight : {0, 1}) {
        const fs::path dir = fit_with_summary(one_site(), 0.02, {1, 3, 4}, "tavofit-spread", iweight);
        const auto rows = read_csv(dir / "summary.csv");
        ASSERT_EQ(rows.size(), 4u);
        const bool warned = rows[3][20].find("fit with IWEIGHT 1") != std::string::npos;
        EXPECT_EQ(warned, iweight == 0) << rows[3][20];
        fs::remove_all(dir);
    }
}

// Exchange too slow to be well informed by noisy data (DaI about 0.27 at
// the truth): the estimate lies inside 0.1 to 10, but not the range over
// the storage parameters' limits.
TEST(Summary, WarnsWhenTheDamkohlerRangeLeavesTheBand) {
    Study s = one_site();
    s.additive_noise = true;
    const fs::path dir = fit_with_summary(s, 0.015, {1, 3, 4}, "tavofit-slow");
    const auto rows = read_csv(dir / "summary.csv");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_GT(field(rows[3], 19), 0.1);  // the estimate alone inside the band
    EXPECT_NE(rows[3][20].find("over the 95 percent limits of the storage parameters) outside 0.1 to 10"),
              std::string::npos)
        << rows[3][20];
    fs::remove_all(dir);
}

// The warnings of one estimate, from the numbers of a fit built for them.
lsq::Fit two_estimates(double b3, double sd3, double b4, double sd4) {
    lsq::Fit f;
    f.estimated = {3, 4};
    f.par.assign(NPARMAX, 0.0);
    f.par[2] = b3;
    f.par[3] = b4;
    f.covariance_ok = true;
    f.cov = Eigen::Matrix2d{{sd3 * sd3, 0.0}, {0.0, sd4 * sd4}};
    const double t = 2.0;
    for (auto [b, sd] : {std::pair{b3, sd3}, {b4, sd4}}) {
        f.sd_par.push_back(sd);
        f.ratio.push_back(b / sd);
        f.lower.push_back(b - t * sd);
        f.upper.push_back(b + t * sd);
    }
    return f;
}

struct EstimateCase {
    const char* name;
    double b, sd;
    std::vector<const char*> expected;  // a text of each warning expected
};

class EstimateWarnings : public testing::TestWithParam<EstimateCase> {};

TEST_P(EstimateWarnings, FireOnTheirCaseOnly) {
    const EstimateCase& c = GetParam();
    const lsq::Fit f = two_estimates(c.b, c.sd, 1e-4, 1e-5);
    const std::vector<std::string> w = estimate_warnings(f, 0, c.b, 1.0, 1.0);
    ASSERT_EQ(w.size(), c.expected.size()) << (w.empty() ? "" : w[0]);
    for (std::size_t k = 0; k < w.size(); ++k)
        EXPECT_NE(w[k].find(c.expected[k]), std::string::npos) << w[k];
    EXPECT_TRUE(estimate_warnings(f, 1, 1e-4, 1.0, 1.0).empty());  // the well-determined one
}

INSTANTIATE_TEST_SUITE_P(
    Summary, EstimateWarnings,
    testing::Values(
        EstimateCase{"well_determined", 0.3, 0.01, {}},
        // three standard deviations above zero, limits above the bound
        EstimateCase{"not_near_zero", 0.3, 0.099, {}},
        EstimateCase{"near_zero", 0.3, 0.11, {"within 3 standard deviations"}},
        EstimateCase{"not_determined", 0.3, 0.2,
                     {"is 2 or less", "lower 95 percent limit", "within 3 standard deviations"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rank correlation: ties take their mean rank; a spread that grows with
// the prediction is told from one that does not.
// The Damkohler number of the summary and of --check: the exchange rate
// times each segment's travel time, summed, so that segments that differ
// (lateral inflow, a group of reaches) count by the time water spends in
// them, not by their length.
TEST(Damkohler, SumsTheExchangeOverTheTravelTimeOfEachSegment) {
    auto rs = std::make_unique<RunState>(TAVOFIT_LIMITS, StudySize::at_limits(TAVOFIT_LIMITS));
    struct Case {
        const char* what;
        std::array<double, 3> q;
        double area2, alpha;  // stand-ins, NaN: the segments' own (1 and 1e-3)
        double dai;
    };
    const double own = NAN, inf = INFINITY;
    // 1e-3 (1 + 2/1) 10 / (q/2) per segment
    const Case cases[] = {
        {"alike", {1, 1, 1}, own, own, 3 * 0.06},
        {"lateral inflow", {1, 2, 3}, own, own, 0.06 + 0.03 + 0.02},
        {"flow upstream", {-1, -1, -1}, own, own, 3 * 0.06},
        {"area2 in place", {1, 1, 1}, 2.0, own, 3 * 0.04},
        {"alpha in place", {1, 1, 1}, own, 0.0, 0.0},
        {"area2 at zero", {1, 1, 1}, 0.0, own, inf},
    };
    for (const Case& c : cases) {
        for (int i = 1; i <= 3; ++i) {
            rs->deltax(i) = 10.0;
            rs->area(i) = 2.0;
            rs->area2(i) = 1.0;
            rs->alpha(i) = 1e-3;
            rs->q(i) = c.q[i - 1];
        }
        const double dai = check::damkohler(*rs, 1, 3, c.area2, c.alpha);
        if (std::isinf(c.dai)) EXPECT_EQ(dai, c.dai) << c.what;
        else EXPECT_NEAR(dai, c.dai, 1e-14) << c.what;
    }
}

TEST(Summary, RankCorrelationOfTheSpread) {
    EXPECT_DOUBLE_EQ(rank_correlation({1, 2, 3, 4}, {10, 20, 30, 40}), 1.0);
    EXPECT_DOUBLE_EQ(rank_correlation({1, 2, 3, 4}, {4, 3, 2, 1}), -1.0);
    EXPECT_NEAR(rank_correlation({1, 2, 2, 3}, {1, 2, 3, 4}), 0.9486832980505138, 1e-12);
    lsq::Fit f;
    for (int i = 1; i <= 40; ++i) {
        f.predicted.push_back(i);
        f.weight.push_back(1.0);
        f.residual.push_back(0.01 * i * (i % 2 ? 1 : -1) * (1.0 + 0.3 * std::sin(i)));
    }
    f.nnzw = 40;
    EXPECT_TRUE(spread_grows(spread_correlation(f), f));
    for (int i = 0; i < 40; ++i) f.residual[i] = 0.1 * std::sin(7.0 * i);
    EXPECT_FALSE(spread_grows(spread_correlation(f), f));
}

// The joint limits of a two-reach fit: reach 1's are its conditional ones,
// reach 2's carry the error of reach 1's estimates, as the first-order
// propagation through a Jacobian of tavo runs at the estimates gives them:
// Var(b2) = s2^2 (J22'J22)^-1 + A Var(b1) A', A = (J22'J22)^-1 J22'J21.
TEST(Summary, JointLimitsCarryTheErrorOfTheReachAbove) {
    Study s = one_site();
    s.additive_noise = true;
    const fs::path dir = support::make_temp_dir("tavofit-joint");
    const auto records = study::simulate(dir, s);
    study::write_params(dir, "start.inp", s);
    study::write_data(dir, s, records, {1, 2}, 0.003, 5);
    study::write_settings(dir, 0, {1, 3, 4});
    study::write_fit_control(dir, "start.inp");
    {
        study::FitRun run(dir);
        run.fs->summary_name = "summary.csv";
        run.all();
    }
    const auto rows = read_csv(dir / "summary.joint.csv");
    ASSERT_EQ(rows.size(), 6u);
    Study at = s;
    for (int r = 0; r < 2; ++r) {
        at.reaches[r].disp = field(rows[3 * r], 2);
        at.reaches[r].area2 = field(rows[3 * r + 1], 2);
        at.reaches[r].alpha = field(rows[3 * r + 2], 2);
    }
    const fs::path fd = support::make_temp_dir("tavofit-joint-fd");
    auto sites = [&](const Study& st) {
        std::vector<double> v1, v2;
        for (const auto& rec : study::simulate(fd, st))
            if (rec[0] > st.obs_from && rec[0] <= st.obs_to) v1.push_back(rec[1]), v2.push_back(rec[2]);
        return std::pair{v1, v2};
    };
    const auto base = sites(at);
    const int N = static_cast<int>(base.first.size());
    Eigen::MatrixXd J11(N, 3), J21(N, 3), J22(N, 3);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k) {
            Study up = at, down = at;
            double* pu[] = {&up.reaches[r].disp, &up.reaches[r].area2, &up.reaches[r].alpha};
            double* pd[] = {&down.reaches[r].disp, &down.reaches[r].area2, &down.reaches[r].alpha};
            const double b = *pu[k], h = 1e-3 * b;
            *pu[k] = b + h;
            *pd[k] = b - h;
            const auto fu = sites(up), fdn = sites(down);
            for (int i = 0; i < N; ++i) {
                if (r == 0) J11(i, k) = (fu.first[i] - fdn.first[i]) / (2 * h);
                if (r == 0) J21(i, k) = (fu.second[i] - fdn.second[i]) / (2 * h);
                if (r == 1) J22(i, k) = (fu.second[i] - fdn.second[i]) / (2 * h);
            }
        }
    // The residual variances as the fits report them (sd_conditional^2 = s^2 (J'J)^-1).
    const Eigen::MatrixXd I1 = (J11.transpose() * J11).inverse();
    const Eigen::MatrixXd I2 = (J22.transpose() * J22).inverse();
    const double s1 = std::pow(field(rows[0], 3), 2) / I1(0, 0);
    const double s2 = std::pow(field(rows[3], 3), 2) / I2(0, 0);
    const Eigen::MatrixXd A = I2 * J22.transpose() * J21;
    const Eigen::MatrixXd V2 = s2 * I2 + A * (s1 * I1) * A.transpose();
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(field(rows[k], 6), field(rows[k], 3), 1e-2 * field(rows[k], 3)) << k;
        const double want = std::sqrt(V2(k, k));
        EXPECT_NEAR(field(rows[3 + k], 6), want, 0.03 * want) << "reach 2, parameter " << k;
        EXPECT_GT(field(rows[3 + k], 6), field(rows[3 + k], 3));  // wider than the conditional one
    }
    fs::remove_all(dir);
    fs::remove_all(fd);
}

}  // namespace
