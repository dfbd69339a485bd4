// Physical checks of the scheme: a stream at the boundary concentration
// stays there, a pulse keeps its mass, and the solutions agree with the
// analytical ones where the model reduces to them.
#include <gtest/gtest.h>

#include <boost/math/special_functions/erf.hpp>
#include <cmath>

#include "stream.hpp"

using testing_stream::build;
using testing_stream::Reach;
using testing_stream::Stream;

namespace {

// Value of solute j at distance x by the interpolation of the output files.
double conc_at(const RunState& rs, double x, int j = 1) {
    int i = 1;
    while (i < rs.NSEG - 1 && rs.dist(i + 1) < x) ++i;
    const double w = (x - rs.dist(i)) / (rs.dist(i + 1) - rs.dist(i));
    return rs.conc(i, j) + w * (rs.conc(i + 1, j) - rs.conc(i, j));
}

}  // namespace

TEST(Physics, StreamAtTheBoundaryConcentrationStaysThere) {
    Stream s;
    build(*s,
          {{.nseg = 5, .dx = 3.0, .disp = 2.0, .area2 = 0.5, .alpha = 2e-3, .area = 1.5},
           {.nseg = 7, .dx = 1.0, .disp = 0.5, .area2 = 2.0, .alpha = 5e-4, .area = 0.8}},
          0.7, 3.5, 0.05, 3);
    s->NSTEP = 7;
    testing_stream::setup(*s);
    for (int k = 0; k < 40; ++k) dynamic(*s, s->NSEG);
    EXPECT_NEAR(s->TIME, 40 * 7 * 0.05, 1e-9);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= s->NSEG; ++i) {
            EXPECT_NEAR(s->conc(i, j), 3.5, 1e-11) << i << " " << j;
            EXPECT_NEAR(s->conc2(i, j), 3.5, 1e-11) << i << " " << j;
        }
}

// The flux-weighted time integral at a downstream location equals the mass
// injected by a square pulse, storage zone included.
TEST(Physics, ConservativePulseKeepsItsMass) {
    Stream s;
    const double dt_hr = 1.0 / 3600.0;  // one second
    build(*s, {{.nseg = 500, .dx = 2.0, .disp = 0.5, .area2 = 0.5, .alpha = 0.01}}, 1.0, 0.0,
          dt_hr);
    // 1.0 mass/L^3 from 36 s to 108 s at q = 1 L^3/s: 72 mass units
    testing_stream::boundary(*s, 1, {{0.0, 0.0}, {0.01, 1.0}, {0.03, 0.0}});
    testing_stream::setup(*s);
    double passed = 0.0;
    for (int k = 0; k < 2400; ++k) {
        dynamic(*s, s->NSEG);
        passed += s->q(300) * conc_at(*s, 600.0) * 1.0;
    }
    EXPECT_NEAR(passed, 72.0, 1e-3 * 72.0);
    EXPECT_LT(conc_at(*s, 600.0), 1e-6);  // the pulse has passed
}

namespace {

// Largest error of the steady profile with decay against the exact
// exponential C0·exp(k·x), over the upper quarter of a long stream where the
// zero-gradient downstream end has no influence.
double steady_decay_error(double dx) {
    const double q = 0.1, area = 1.0, D = 0.5, lambda = 1e-3, C0 = 2.0, L = 2000.0;
    Stream s;
    build(*s, {{.nseg = static_cast<int>(L / dx), .dx = dx, .disp = D, .area = area}}, q, C0,
          0.0);
    s->IDECAY = 1;
    for (int i = 1; i <= s->NSEG; ++i) s->lambda(i, 1) = lambda;
    testing_stream::setup(*s);
    EXPECT_EQ(s->RUNTYPE, RunType::SteadyState);
    const double v = q / area;
    const double k = (v - std::sqrt(v * v + 4.0 * D * lambda)) / (2.0 * D);
    double worst = 0.0;
    for (int i = 1; s->dist(i) <= L / 4; ++i)
        worst = std::max(worst, std::fabs(s->conc(i, 1) - C0 * std::exp(k * s->dist(i))));
    return worst;
}

}  // namespace

TEST(Physics, SteadyDecayAgreesWithTheExponentialAndConvergesAtSecondOrder) {
    const double e10 = steady_decay_error(10.0);
    const double e5 = steady_decay_error(5.0);
    const double e25 = steady_decay_error(2.5);
    EXPECT_LT(e10, 0.01 * 2.0);
    EXPECT_NEAR(e10 / e5, 4.0, 0.5) << e10 << " " << e5;
    EXPECT_NEAR(e5 / e25, 4.0, 0.5) << e5 << " " << e25;
}

// A step injection into a stream without storage against the Ogata-Banks
// solution of the advection-dispersion equation.
TEST(Physics, StepInjectionAgreesWithOgataBanks) {
    const double v = 1.0, D = 1.0, C0 = 1.0, dt_s = 0.25;
    Stream s;
    build(*s, {{.nseg = 2000, .dx = 0.5, .disp = D, .area = 1.0}}, v, 0.0, dt_s / 3600.0);
    testing_stream::boundary(*s, 1, {{0.0, 0.0}, {0.0, C0}});
    s->NSTEP = 40;  // 10 s per print interval
    testing_stream::setup(*s);
    auto ogata_banks = [&](double x, double t) {
        using boost::math::erfc;
        const double r = 2.0 * std::sqrt(D * t);
        return 0.5 * C0 * (erfc((x - v * t) / r) + std::exp(v * x / D) * erfc((x + v * t) / r));
    };
    double worst = 0.0;
    for (int k = 1; k <= 30; ++k) {
        dynamic(*s, s->NSEG);
        const double t = s->TIME * 3600.0;
        for (double x : {50.0, 100.0, 200.0}) {
            const double err = std::fabs(conc_at(*s, x) - ogata_banks(x, t));
            worst = std::max(worst, err);
            EXPECT_LT(err, 0.01) << "x " << x << " t " << t;
        }
    }
    EXPECT_GT(worst, 0.0);
}
