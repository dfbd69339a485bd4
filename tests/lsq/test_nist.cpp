// The NIST StRD nonlinear regression problems, from both starting points,
// with numerically approximated derivatives only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "lsq/fit.hpp"
#include "nist_problem.hpp"
#include "owned_problem.hpp"

namespace {

struct Case {
    std::string name;
    int start;  // 1 or 2
    double stopss;
    int mit;
};

std::string case_name(const testing::TestParamInfo<Case>& info) {
    return info.param.name + "_start" + std::to_string(info.param.start);
}

// Significant digits by which `got` agrees with `want`.
double digits(double got, double want) {
    if (got == want) return 16.0;
    const double rel = std::abs(got - want) / (want != 0.0 ? std::abs(want) : 1.0);
    return -std::log10(rel);
}

struct Outcome {
    int calls = 0, total = 0, iterations = 0;
    double digits = 0;
    int error = 0;
    lsq::Calls by;
};

std::map<std::string, Outcome>& outcomes() {
    static std::map<std::string, Outcome> m;
    return m;
}

// Prints the model calls per problem once all problems have run.
class CallsTable : public testing::Environment {
public:
    void TearDown() override {
        if (outcomes().empty()) return;
        std::printf("\n%-16s %5s %5s %6s %6s   %s\n", "problem start", "error", "iter", "calls",
                    "total", "(iteration derivatives steps statistics)");
        for (const auto& [key, o] : outcomes())
            std::printf("%-16s %5d %5d %6d %6d   (%d %d %d %d)  min digits %.1f\n", key.c_str(),
                        o.error, o.iterations, o.calls, o.total, o.by.iteration, o.by.derivatives,
                        o.by.step_selection, o.by.statistics, o.digits);
    }
};
const auto* calls_env = testing::AddGlobalTestEnvironment(new CallsTable);

class Nist : public testing::TestWithParam<Case> {};

TEST_P(Nist, ReachesCertifiedValues) {
    const Case& c = GetParam();
    const nist::Problem prob = nist::load(TEST_DATA_DIR "/nist", c.name);
    const int npar = static_cast<int>(prob.certified.size());
    const lsq::Fit r = nist::fit(prob, c.start == 1 ? prob.start1 : prob.start2, c.stopss, c.mit);

    double worst = digits(r.rss, prob.certified_rss);
    EXPECT_EQ(r.error, 0);
    EXPECT_GE(digits(r.rss, prob.certified_rss), 6.0) << "RSS " << r.rss;
    for (int j = 0; j < npar; ++j) {
        const double de = digits(r.par[j], prob.certified[j]);
        EXPECT_GE(de, 6.0) << "b" << j + 1 << " = " << r.par[j];
        worst = std::min(worst, de);
        if (r.sd_par.size() == static_cast<std::size_t>(npar)) {
            const double ds = digits(r.sd_par[j], prob.certified_sd[j]);
            EXPECT_GE(ds, 4.0) << "sd(b" << j + 1 << ") = " << r.sd_par[j];
            worst = std::min(worst, ds);
        } else {
            ADD_FAILURE() << "no standard deviations";
            worst = 0;
        }
    }
    outcomes()[c.name + " " + std::to_string(c.start)] =
        Outcome{r.calls, r.total_calls, r.iterations, worst, r.error, r.calls_by};
}

// The certified values carry 11 digits while some parameters' standard
// deviations exceed the parameters themselves, so 6 digits of the estimates
// need the RSS converged to 1e-12 (1e-14 for ENSO, whose residuals are
// large), beyond the default 1e-10. The standard deviations, from
// differenced derivatives, are asked to 4 digits. The iteration limit is raised above the default 21 for
// the hard problems; Bennett5 from its first start is slow in the extreme.
std::vector<Case> all_cases() {
    std::vector<Case> v;
    for (const char* name : {"Misra1a", "Chwirut2", "DanWood", "Misra1b", "Kirby2", "Hahn1",
                             "Lanczos3", "Gauss1", "Roszman1", "ENSO", "Rat42", "Rat43",
                             "Eckerle4", "Bennett5", "BoxBOD", "Thurber", "MGH09", "MGH10"}) {
        const std::string n = name;
        for (int s : {1, 2})
            v.push_back({n, s, n == "ENSO" ? 1e-14 : 1e-12, n == "Bennett5" ? 2000 : 500});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(StRD, Nist, testing::ValuesIn(all_cases()), case_name);

// Every model call is a whole simulation in the program: no fit evaluates
// the parameters of its previous call again, to within rounding (a rejected
// step retried with a model that is the same one would). The derivative
// steps here are some 1e-8 relative or longer.
TEST(NistCalls, NoCallRepeatsThePreviousOne) {
    for (const Case& c : all_cases()) {
        const nist::Problem prob = nist::load(TEST_DATA_DIR "/nist", c.name);
        const nist::Formula model(prob.model_text);
        std::vector<double> last;
        int repeats = 0;
        lsq_test::Problem p;
        p.x = prob.x;
        p.y = prob.y;
        p.par = c.start == 1 ? prob.start1 : prob.start2;
        p.model = [&](const double* b, int np, const double* xm, int nn, int, int, double* f,
                      double*) {
            const std::vector<double> now(b, b + np);
            bool same = now.size() == last.size();
            for (std::size_t j = 0; same && j < now.size(); ++j)
                same = std::abs(now[j] - last[j]) <= 1e-9 * std::abs(last[j]);
            repeats += same;
            last = now;
            for (int i = 0; i < nn; ++i) f[i] = model(xm[i], b);
        };
        p.fit();
        EXPECT_EQ(repeats, 0) << c.name << " start " << c.start;
    }
}

// At the default STOPSS the forecast of the badly conditioned Lanczos3 falls
// from far above the test to below it in one step from its first start,
// with forward differences. Their error would decide the last digits of the
// end point; the test is passed only again with central ones, which give
// the estimates 6 digits.
TEST(NistDefaults, ForecastPassedAtOnceIsCheckedWithCentralDifferences) {
    const nist::Problem prob = nist::load(TEST_DATA_DIR "/nist", "Lanczos3");
    const lsq::Fit r = nist::fit(prob, prob.start1, 0.0, 500);
    ASSERT_EQ(r.error, 0);
    EXPECT_GE(digits(r.rss, prob.certified_rss), 6.0);
    for (std::size_t j = 0; j < prob.certified.size(); ++j)
        EXPECT_GE(digits(r.par[j], prob.certified[j]), 6.0) << "b" << j + 1 << " = " << r.par[j];
}

// The formula reader against values worked by hand.
TEST(NistFormula, EvaluatesTheFileNotation) {
    const double b[] = {2.0, 3.0, 0.5};
    struct Row { const char* text; double x, want; };
    const Row rows[] = {
        {"b1*(1-exp[-b2*x])", 1.0, 2.0 * (1 - std::exp(-3.0))},
        {"b1 * (b2+x)**(-1/b3)", 1.0, 2.0 * std::pow(4.0, -2.0)},
        {"-(x-b1)**2 / b2**2", 4.0, -4.0 / 9.0},
        {"b1 - b2*x - arctan[b3/(x-b1)]/pi", 3.0, 2.0 - 9.0 - std::atan(0.5) / std::numbers::pi},
        {"b1*cos( 2*pi*x/12 ) + sin(x)", 3.0, 2.0 * std::cos(std::numbers::pi / 2) + std::sin(3.0)},
        {"2**3**2", 0.0, 512.0},
    };
    for (const Row& r : rows) EXPECT_NEAR(nist::Formula(r.text)(r.x, b), r.want, 1e-12) << r.text;
    EXPECT_THROW(nist::Formula("b1*(x"), std::invalid_argument);
    EXPECT_THROW(nist::Formula("b1*log(x)"), std::invalid_argument);
}

}  // namespace
