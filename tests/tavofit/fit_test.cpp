// tavofit against studies made by tavo itself from known parameters: the
// estimates come back, the final run is the simulation of the estimates, and
// a model evaluation is a pure function of its trial vector.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "support/files.hpp"
#include "driver.hpp"
#include "fitparams.hpp"
#include "input/runfiles.hpp"
#include "model.hpp"
#include "observations.hpp"
#include "reachest.hpp"
#include "study.hpp"

namespace fs = std::filesystem;
using study::Reach;
using study::Study;

namespace {

// Two reaches of transient storage with a site near the end of each.
Study two_reaches() {
    Study s;
    s.reaches = {{40, 200.0, 0.5, 0.3, 1e-4}, {30, 150.0, 1.0, 0.5, 3e-4}};
    s.prtloc = {190.0, 340.0};
    return s;
}

// The same study with the three parameters of each reach 2 to 3 times off.
Study started_off(Study s) {
    const double factor[3] = {2.4, 0.5, 2.5};
    for (Reach& r : s.reaches) {
        r.disp *= factor[0];
        r.area2 *= factor[1];
        r.alpha *= factor[2];
    }
    return s;
}

// The values of parameter i (1, 3, 4 or 5) in segment `seg` after the fit.
double fitted(const RunState& rs, int i, int seg) {
    switch (i) {
        case 1: return rs.dface(seg + 1);  // a face inside the reach
        case 3: return rs.area2(seg);
        case 4: return rs.alpha(seg);
        default: return rs.lambda(seg, 1);
    }
}

double truth(const Reach& r, int i) {
    switch (i) {
        case 1: return r.disp;
        case 3: return r.area2;
        case 4: return r.alpha;
        default: return r.lambda;
    }
}

struct Recovery {
    const char* name;
    bool reactive;
};

class RecoveryTest : public ::testing::TestWithParam<Recovery> {};

// Without noise the estimates come back to 5 significant digits.
TEST_P(RecoveryTest, NoiseFreeEstimatesComeBack) {
    Study s = two_reaches();
    std::vector<int> est = {1, 3, 4};
    if (GetParam().reactive) {
        s.reaches[0].lambda = 5e-5;
        s.reaches[1].lambda = 2e-4;
        est.push_back(5);
    }
    const fs::path dir = support::make_temp_dir("tavofit-recovery");
    const auto records = study::simulate(dir, s);
    Study start = started_off(s);
    for (Reach& r : start.reaches) r.lambda *= 2.0;
    study::write_params(dir, "start.inp", start);
    study::write_data(dir, s, records, {1, 2});
    study::write_settings(dir, 0, est);
    study::write_fit_control(dir, "start.inp");
    study::FitRun run(dir);
    run.all();
    const RunState& rs = *run.rs;
    for (int r = 1; r <= 2; ++r)
        for (int i : est) {
            const double t = truth(s.reaches[r - 1], i);
            EXPECT_NEAR(fitted(rs, i, rs.endseg[r - 1] + 1), t, 1e-5 * t)
                << "reach " << r << ", parameter " << i;
        }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Fits, RecoveryTest,
                         ::testing::Values(Recovery{"conservative", false},
                                           Recovery{"reactive", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both reaches of `s` fitted from a start off the truth (dispersion, area and
// exchange estimated) to observations with one percent of noise from `seed`;
// returns the directory of the run.
fs::path fit_with_noise(const Study& s, const std::string& stem, unsigned seed) {
    const fs::path dir = support::make_temp_dir(stem);
    const auto records = study::simulate(dir, s);
    study::write_params(dir, "start.inp", started_off(s));
    study::write_data(dir, s, records, {1, 2}, 0.01, seed);
    study::write_settings(dir, 0, {1, 3, 4});
    study::write_fit_control(dir, "start.inp");
    study::FitRun(dir).all();
    return dir;
}

// With a little noise every true value lies within the reported 95 percent limits.
TEST(Recovery, TrueValuesWithinTheReportedLimits) {
    const Study s = two_reaches();
    const fs::path dir = fit_with_noise(s, "tavofit-noise", 7);
    const auto fits = study::report_estimates(dir / "report.out");
    ASSERT_EQ(fits.size(), 2u);
    for (int r = 1; r <= 2; ++r) {
        ASSERT_EQ(fits[r - 1].size(), 3u) << "reach " << r;
        for (const study::Estimate& e : fits[r - 1]) {
            const double t = truth(s.reaches[r - 1], e.index);
            EXPECT_LE(e.lower, t) << "reach " << r << ", parameter " << e.index;
            EXPECT_GE(e.upper, t) << "reach " << r << ", parameter " << e.index;
            EXPECT_GT(e.sd, 0.0);
        }
    }
    fs::remove_all(dir);
}

// The values of the "Estimated Parameters" tables, reach by reach.
std::vector<std::vector<double>> printed_estimates(const fs::path& file) {
    std::vector<std::vector<double>> tables;
    std::istringstream in(support::read_file(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("Estimated Parameters, Reach") == std::string::npos) continue;
        for (int k = 0; k < 6; ++k) std::getline(in, line);  // dashes, empty, labels, dashes
        tables.push_back(study::numbers(line));
    }
    return tables;
}

// The final run's output equals a tavo run of the estimates as printed,
// within what the six printed digits of the estimates explain.
TEST(FinalRun, IsTheSimulationOfThePrintedEstimates) {
    const Study s = two_reaches();
    const fs::path dir = fit_with_noise(s, "tavofit-final", 3);

    const auto tables = printed_estimates(dir / "estimates.out");
    ASSERT_EQ(tables.size(), 2u);
    Study estimated = s;
    for (int r = 0; r < 2; ++r) {
        ASSERT_EQ(tables[r].size(), 3u);
        estimated.reaches[r].disp = tables[r][0];
        estimated.reaches[r].area2 = tables[r][1];
        estimated.reaches[r].alpha = tables[r][2];
    }
    const auto simulated = study::simulate(dir, estimated);
    std::istringstream fitted(support::read_file(dir / "fitted.out"));
    std::size_t n = 0;
    for (const auto& rec : simulated) {
        double t, c1, c2;
        ASSERT_TRUE(fitted >> t >> c1 >> c2);
        EXPECT_DOUBLE_EQ(t, rec[0]);
        // 5e-6 relative in each estimate moves a concentration of order 10 by less than 1e-4.
        EXPECT_NEAR(c1, rec[1], 1e-4) << "t = " << t;
        EXPECT_NEAR(c2, rec[2], 1e-4) << "t = " << t;
        ++n;
    }
    EXPECT_EQ(n, simulated.size());
    EXPECT_GT(n, 70u);  // the final run ends at TFINAL, not at the fit's end
    fs::remove_all(dir);
}

using study::first_fit;

// Two evaluations with the same vector give the same predicted values, and
// under unsteady flow the area parameter has no effect on them.
TEST(Evaluation, SameVectorSameValuesAndAreaFromTheFlowFile) {
    Study s = two_reaches();
    s.unsteady = true;
    const fs::path dir = support::make_temp_dir("tavofit-eval");
    const auto records = study::simulate(dir, s);
    study::write_params(dir, "start.inp", s);
    study::write_data(dir, s, records, {1, 2});
    study::write_settings(dir, 0, {1, 2, 3, 4});
    study::write_fit_control(dir, "start.inp");
    study::FitRun run(dir);
    maininit(*run.rs, *run.fs);
    first_fit(run);
    FitState& f = *run.fs;
    const int N = f.obs.N;
    ASSERT_GT(N, 50);
    std::array<double, NPARMAX> par = f.PAR;
    par[0] *= 1.3;
    par[3] *= 0.7;
    std::vector<double> pv1(N), pv2(N), pv3(N);
    tavorun(*run.rs, f, par.data(), f.NPAR, f.obs.xm.data(), N, 1, 1, pv1.data(), f.obswt.data());
    tavorun(*run.rs, f, f.PAR.data(), f.NPAR, f.obs.xm.data(), N, 1, 1, pv2.data(), f.obswt.data());
    tavorun(*run.rs, f, par.data(), f.NPAR, f.obs.xm.data(), N, 1, 1, pv2.data(), f.obswt.data());
    par[1] *= 3.0;  // the main-channel area
    tavorun(*run.rs, f, par.data(), f.NPAR, f.obs.xm.data(), N, 1, 1, pv3.data(), f.obswt.data());
    for (int i = 0; i < N; ++i) {
        EXPECT_EQ(pv1[i], pv2[i]) << i;
        EXPECT_EQ(pv1[i], pv3[i]) << i;
    }
    // The unchanged vector reproduces the observations (made by tavo from it).
    tavorun(*run.rs, f, f.PAR.data(), f.NPAR, f.obs.xm.data(), N, 1, 1, pv1.data(), f.obswt.data());
    for (int i = 1; i <= N; ++i) EXPECT_NEAR(pv1[i - 1], f.obs.y(i), 2e-6 * f.obs.y(i)) << i;
    closef(*run.rs);
}

// A parameter without effect on the model: the area under unsteady flow, or
// the parameters that IFIXED(1) negative adds to the estimated ones. The
// fit names it, holds it at its starting value and fits the others with
// their statistics, as without it.
struct WithoutEffect {
    const char* name;
    bool unsteady;
    bool ifixed1_negative;
    std::vector<int> held;
    const char* reason;
};

class WithoutEffectTest : public ::testing::TestWithParam<WithoutEffect> {};

void write_settings_ifixed1_negative(const fs::path& dir, const std::vector<int>& est) {
    study::write_settings(dir, 0, est);
    std::string text = support::read_file(dir / "settings.inp");
    // The first IFIXED field: the line after the seven lines of options.
    std::size_t at = 0;
    for (int k = 0; k < 7; ++k) at = text.find('\n', at) + 1;
    text.replace(at, 5, "   -1");
    support::write_file(dir / "settings.inp", text);
}

TEST_P(WithoutEffectTest, NamedHeldAndTheOthersFittedWithStatistics) {
    const WithoutEffect& c = GetParam();
    Study s = two_reaches();
    s.unsteady = c.unsteady;
    const fs::path dir = support::make_temp_dir("tavofit-held");
    const auto records = study::simulate(dir, s);
    study::write_params(dir, "start.inp", started_off(s));
    study::write_data(dir, s, records, {1, 2}, 0.01, 3);
    study::write_fit_control(dir, "start.inp");
    const std::vector<int> est = c.unsteady ? std::vector<int>{1, 2, 3, 4} : std::vector<int>{3, 4};
    // The same fit without the parameters that have no effect, for reference.
    study::write_settings(dir, 0, c.unsteady ? std::vector<int>{1, 3, 4} : est);
    study::FitRun(dir).all();
    const auto ref = study::report_estimates(dir / "report.out");
    if (c.ifixed1_negative) write_settings_ifixed1_negative(dir, est);
    else study::write_settings(dir, 0, est);
    study::FitRun(dir).all();
    const std::string report = support::read_file(dir / "report.out");
    EXPECT_EQ(report.find("FALSE CONVERGENCE"), std::string::npos);
    const auto fits = study::report_estimates(dir / "report.out");
    ASSERT_EQ(fits.size(), 2u);
    ASSERT_EQ(ref.size(), 2u);
    for (int r = 0; r < 2; ++r) {
        ASSERT_EQ(fits[r].size(), ref[r].size()) << "reach " << r + 1;
        for (std::size_t k = 0; k < ref[r].size(); ++k) {
            EXPECT_EQ(fits[r][k].index, ref[r][k].index);
            EXPECT_NEAR(fits[r][k].value, ref[r][k].value, 1e-5 * std::abs(ref[r][k].value));
            EXPECT_NEAR(fits[r][k].sd, ref[r][k].sd, 1e-2 * ref[r][k].sd);
        }
    }
    const std::string estimates = support::read_file(dir / "estimates.out");
    std::size_t count = 0;
    for (std::size_t at = estimates.find("Held at its starting value"); at != std::string::npos;
         at = estimates.find("Held at its starting value", at + 1))
        ++count;
    EXPECT_EQ(count, 2 * c.held.size());
    EXPECT_NE(estimates.find(c.reason), std::string::npos);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Fits, WithoutEffectTest,
    ::testing::Values(
        WithoutEffect{"area_under_unsteady_flow", true, false, {2},
                      "under unsteady flow the flow file sets the main-channel area"},
        WithoutEffect{"ifixed1_negative", false, true, {1, 2, 5, 6, 7, 8, 9, 10},
                      "IFIXED(1) is negative"}),
    [](const auto& info) { return std::string(info.param.name); });

// The starts of --starts K: the starting values first, then for each
// estimated parameter one point in each of K - 1 equal strata of its
// logarithm within a factor of 5, the same for the same K.
TEST(Starts, LatinHypercubeInTheLogarithmWithinAFactorOfFive) {
    Settings set;
    set.IFIXED.fill(1);
    set.IFIXED[0] = set.IFIXED[2] = set.IFIXED[3] = 0;
    std::array<double, NPARMAX> start{};
    start = {0.5, 0.5, 0.3, 1e-4, 0, 0, 0, 0, 0, 0};
    const int K = 8;
    const auto v = start_vectors(start, set, false, K);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0], start);
    EXPECT_EQ(start_vectors(start, set, false, K), v);
    for (int j : {1, 3, 4}) {
        std::vector<int> hits(K - 1, 0);
        for (int k = 1; k < K; ++k) {
            const double u = (std::log(v[k][j - 1] / start[j - 1]) / std::log(5.0) + 1.0) / 2.0;
            ASSERT_GT(u, 0.0);
            ASSERT_LT(u, 1.0);
            ++hits[static_cast<int>(u * (K - 1))];
        }
        for (int h : hits) EXPECT_EQ(h, 1) << "parameter " << j;
    }
    for (int k = 1; k < K; ++k)
        for (int j : {2, 5, 6, 7, 8, 9, 10}) EXPECT_EQ(v[k][j - 1], start[j - 1]);
    EXPECT_EQ(start_vectors(start, set, false, 1).size(), 1u);
}

// The fit kept: the least RSS, or the first start that reached it.
TEST(Starts, TheFirstStartThatReachedTheLeastRss) {
    auto fits = [](std::vector<double> rss) {
        std::vector<StartFit> f(rss.size());
        for (std::size_t k = 0; k < rss.size(); ++k) f[k].result.rss = rss[k];
        return f;
    };
    EXPECT_EQ(best_start(fits({1.0 + 1e-9, 1.0, 2.0})), 0u);
    EXPECT_EQ(best_start(fits({2.0, 1.0 + 1e-9, 1.0})), 1u);
    EXPECT_EQ(best_start(fits({1.0 + 1e-3, 1.0})), 1u);
    auto rejected = fits({0.5, 1.0});
    rejected[0].result.argument_errors.emplace_back();
    EXPECT_EQ(best_start(rejected), 1u);
}

// Started far off, --starts 8 ends at the true values of both reaches and
// says how many starts reached the best fit; the estimates file holds the
// chosen fit as a single fit from its start writes it.
TEST(Starts, EightStartsFromFarOffReachTheBestFit) {
    const Study s = two_reaches();
    const fs::path dir = support::make_temp_dir("tavofit-starts");
    const auto records = study::simulate(dir, s);
    Study far = s;
    for (Reach& r : far.reaches) {
        r.disp *= 4.5;
        r.area2 *= 0.22;
        r.alpha *= 4.5;
    }
    study::write_params(dir, "start.inp", far);
    study::write_data(dir, s, records, {1, 2});
    study::write_settings(dir, 0, {1, 3, 4});
    study::write_fit_control(dir, "start.inp");
    std::ostringstream console;
    {
        study::FitRun run(dir);
        run.rs->console = &console;
        run.fs->starts = 8;
        run.fs->summary_name = "summary.csv";
        run.all();
        for (int r = 1; r <= 2; ++r)
            for (int i : {1, 3, 4}) {
                const double t = truth(s.reaches[r - 1], i);
                EXPECT_NEAR(fitted(*run.rs, i, run.rs->endseg[r - 1] + 1), t, 1e-4 * t)
                    << "reach " << r << ", parameter " << i;
            }
    }
    for (int r = 1; r <= 2; ++r)
        EXPECT_NE(console.str().find("reach " + std::to_string(r) + ": "), std::string::npos);
    EXPECT_NE(console.str().find(" of 8 starts reached the least residual sum of squares"),
              std::string::npos)
        << console.str();
    const std::string table = support::read_file(dir / "summary.starts.csv");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1 + 2 * 8);
    fs::remove_all(dir);
}

}  // namespace
