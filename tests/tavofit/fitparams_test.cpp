// The parameter vector and the segment arrays: the check of a trial vector,
// the joint faces of a group, and the predicted values in space and time.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fitparams.hpp"

namespace {

// Three reaches of 1, 3 and 2 segments with distinct lengths and face values.
std::unique_ptr<RunState> three_reaches() {
    auto rs = std::make_unique<RunState>(TAVOFIT_LIMITS, StudySize::at_limits(TAVOFIT_LIMITS));
    rs->NREACH = 3;
    rs->NSEG = 6;
    rs->endseg = {0, 1, 4, 6};
    const double dx[] = {2.0, 3.0, 3.0, 3.0, 5.0, 5.0};
    for (int i = 1; i <= 6; ++i) {
        rs->deltax(i) = dx[i - 1];
        rs->disp(i) = 0.1 * i;
        rs->dface(i) = 0.1 * i + 0.05;
    }
    return rs;
}

std::array<int, NPARMAX> only(int i) {
    std::array<int, NPARMAX> f;
    f.fill(1);
    f[i - 1] = 0;
    return f;
}

TEST(Okparam, RefusesOutOfRangeVectors) {
    struct Case {
        int index;  // 1-based entry changed
        double value;
        bool ok;
    };
    const Case cases[] = {{1, 0.01, true},  {1, 0.0099, false}, {2, 1e-70, true},
                          {2, 0.0, false},  {3, -1.0, false},   {4, 0.0, true},
                          {4, -1e-30, false}, {7, -1.0, false}, {10, -1e-9, false}};
    for (const Case& c : cases) {
        std::array<double, NPARMAX> par{1.0, 1.0, 1.0, 1e-4, 0, 0, 0, 0, 0, 0};
        par[c.index - 1] = c.value;
        double pv[3] = {1, 2, 3};
        EXPECT_EQ(okparam(par.data(), pv, 3), c.ok) << c.index << " " << c.value;
        if (!c.ok)
            for (double v : pv) EXPECT_EQ(v, -9999999.99);
        else
            EXPECT_EQ(pv[0], 1.0);
    }
}

TEST(Setup, GroupFacesAndJoints) {
    auto rs = three_reaches();
    const std::array<double, NPARMAX> par{0.9, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Reach 2 (segments 2..4) fitted after reach 1: joints at faces 1 and 4.
    setup(*rs, 2, par.data(), 2, only(1));
    EXPECT_DOUBLE_EQ(rs->dface(2), 0.9);
    EXPECT_DOUBLE_EQ(rs->dface(3), 0.9);
    // Face 1 joins segment 1 (a single segment: its own dispersion stands for
    // the face above it) and the group.
    EXPECT_DOUBLE_EQ(rs->dface(1), (2.0 * 0.9 + 3.0 * 0.1) / 5.0);
    // Face 4 joins the group (face 3) and reach 3 (face 5).
    EXPECT_DOUBLE_EQ(rs->dface(4), (3.0 * 0.55 + 5.0 * 0.9) / 8.0);
    EXPECT_DOUBLE_EQ(rs->dface(6), 0.65);
    // The same vector again leaves the same faces: nothing drifts from call to call.
    const double f1 = rs->dface(1), f4 = rs->dface(4);
    setup(*rs, 2, par.data(), 2, only(1));
    EXPECT_EQ(rs->dface(1), f1);
    EXPECT_EQ(rs->dface(4), f4);
}

TEST(Setup, SingleSegmentFirstReachFittedAlone) {
    auto rs = three_reaches();
    const std::array<double, NPARMAX> par{0.7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    setup(*rs, 1, par.data(), 1, only(1));
    // Face 1 joins segment 1, whose own dispersion is now 0.7, and face 2.
    EXPECT_DOUBLE_EQ(rs->dface(1), (2.0 * 0.25 + 3.0 * 0.7) / 5.0);
    EXPECT_DOUBLE_EQ(rs->disp(1), 0.7);
}

TEST(Setup, FixedParametersAndTheSorptionProduct) {
    auto rs = three_reaches();
    const std::array<double, NPARMAX> par{1.0, 2.0, 3.0, 4e-4, 5e-5, 6e-5, 0.5, 8.0, 2e-3, 1e-3};
    std::array<int, NPARMAX> ifixed;
    ifixed.fill(1);
    ifixed[8] = 0;  // only the main-channel sorption rate: rholam follows it with the fixed rho
    setup(*rs, 5, par.data(), 3, ifixed);
    for (int i = 5; i <= 6; ++i) {
        EXPECT_DOUBLE_EQ(rs->lamhat(i, 1), 2e-3);
        EXPECT_DOUBLE_EQ(rs->rholam(i, 1), 0.5 * 2e-3);
        EXPECT_EQ(rs->area(i), 0.0);
        EXPECT_EQ(rs->kd(i, 1), 0.0);
    }
    EXPECT_EQ(rs->lamhat(4, 1), 0.0);  // outside the group
    std::array<double, NPARMAX> back{};
    startpar(*rs, 5, back.data());
    EXPECT_DOUBLE_EQ(back[6], 0.5);  // rho from the product
    EXPECT_DOUBLE_EQ(back[8], 2e-3);
}

// Each parameter of the table is written where startpar reads it back: the
// whole vector returns unchanged, and one estimated parameter alone changes
// only its own entry.
TEST(Setup, EveryParameterReadBackWhereItWasWritten) {
    const std::array<double, NPARMAX> par{1.0, 2.0, 3.0, 4e-4, 5e-5, 6e-5, 0.5, 8.0, 2e-3, 1e-3};
    for (int j = 0; j <= NPARMAX; ++j) {
        auto rs = three_reaches();
        std::array<double, NPARMAX> before{};
        startpar(*rs, 3, before.data());
        std::array<int, NPARMAX> ifixed{};  // j 0: all estimated
        if (j > 0) ifixed = only(j);
        setup(*rs, 2, par.data(), 2, ifixed);
        std::array<double, NPARMAX> back{};
        startpar(*rs, 3, back.data());
        for (int k = 1; k <= NPARMAX; ++k) {
            // rho is kept only as rholam = rho x lamhat: alone it stays 0 with
            // lamhat, and it follows an estimated lamhat with the vector's rho
            double want = j == 0 || j == k ? par[k - 1] : before[k - 1];
            if (k == RHO && j == RHO) want = 0.0;
            if (k == RHO && j == LAMHAT) want = par[RHO - 1];
            EXPECT_DOUBLE_EQ(back[k - 1], want) << parameter_name(k) << ", estimated " << j;
        }
    }
}

TEST(Setpv, InterpolatesBetweenTheStepsAroundEachObservation) {
    auto rs = std::make_unique<RunState>(TAVOFIT_LIMITS, StudySize::at_limits(TAVOFIT_LIMITS));
    FitState fs(TAVOFIT_LIMITS);
    rs->NPRINT = 1;
    rs->prtseg(1) = 2;
    rs->prtwt(1) = 0.25;
    fs.obs.N = 2;
    fs.obs.xm(1) = 0.13;
    fs.obs.xm(2) = 0.3;
    const double TSTEP = 0.1;
    double pv[2] = {0, 0};
    int pending = 0, k = 1;
    // The site concentration is 10 t: conc(2) = 8 t, conc(3) = 16 t.
    for (int step = 1; step <= 5; ++step) {
        const double t = step * TSTEP;
        rs->conc(2, 1) = 8.0 * t;
        rs->conc(3, 1) = 16.0 * t;
        setpv(pending, k, fs.obs, t, TSTEP, 1, *rs, pv, fs);
    }
    EXPECT_NEAR(pv[0], 1.3, 1e-12);  // 10 * 0.13
    EXPECT_NEAR(pv[1], 3.0, 1e-12);
    EXPECT_EQ(k, 3);
}

// Observation times one step apart as written, with the clock of a model
// run (t advanced by TSTEP from TSTART): every observation gets its value,
// also where rounding puts two of them into one step; they share its
// interpolation then.
TEST(Setpv, ObservationsOneStepApartEachGetTheirValue) {
    struct Case {
        double tstep;
        std::vector<double> times;
    };
    const Case cases[] = {
        {0.005, {0.010, 0.015, 0.020, 0.025}},
        {0.005, {1.000, 1.005, 1.010}},
        {0.005, {100.005, 100.010, 100.015}},
        {0.1, {0.3, 0.4, 0.5, 0.6, 0.7}},
        // Two in one step (rounding can do that to times one step apart).
        {0.1, {0.25, 0.29, 0.45}},
    };
    for (const Case& c : cases) {
        auto rs = std::make_unique<RunState>(TAVOFIT_LIMITS, StudySize{2, 1, 1, 1, 1, 0});
        FitState fs(TAVOFIT_LIMITS);
        rs->NPRINT = 1;
        rs->prtseg(1) = 1;
        rs->prtwt(1) = 0.0;
        fs.obs.N = static_cast<int>(c.times.size());
        for (int i = 1; i <= fs.obs.N; ++i) fs.obs.xm(i) = c.times[i - 1];
        std::vector<double> pv(c.times.size(), -1.0);
        int pending = 0, k = 1;
        const double end = c.times.back() + 2.0 * c.tstep;
        for (double t = c.tstep; t <= end + c.tstep; t += c.tstep) {
            rs->conc(1, 1) = 3.0 * t;  // the site concentration is 3 t
            setpv(pending, k, fs.obs, t, c.tstep, 1, *rs, pv.data(), fs);
        }
        EXPECT_EQ(k, fs.obs.N + 1) << c.times.front();
        for (std::size_t i = 0; i < c.times.size(); ++i)
            EXPECT_NEAR(pv[i], 3.0 * c.times[i], 1e-9 * c.times[i]) << c.times[i];
    }
}

}  // namespace
