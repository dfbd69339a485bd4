// Run type, grid factors, coefficients, factorisation and the next-change rule.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "reports.hpp"
#include "solver/plain_step.hpp"
#include "solver/kernel/stretches.hpp"
#include "stream.hpp"

using testing_stream::build;
using testing_stream::Reach;
using testing_stream::Stream;

TEST(Settype, ChoosesTheRunFromTheStepAndTheOptions) {
    struct Case {
        int idecay, isorb;
        double tstep;
        RunType runtype;
    };
    const Case cases[] = {
        {0, 0, 0.0, RunType::SteadyState},   {1, 1, 1e-11, RunType::SteadyState},
        {1, 0, -1.0, RunType::SteadyState},  {0, 0, 1e-10, RunType::Conservative},
        {1, 0, 1.0, RunType::Reactive},      {0, 1, 1.0, RunType::Reactive},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settype(c.idecay, c.isorb, c.tstep), c.runtype)
            << c.idecay << " " << c.isorb << " " << c.tstep;
}

// The words of the run type and the change, blank-padded to 12 characters.
TEST(Settype, TextsAreTwelveCharacterWords) {
    EXPECT_STREQ(to_text(RunType::SteadyState), "Steady-State");
    EXPECT_STREQ(to_text(RunType::Conservative), "Conservative");
    EXPECT_STREQ(to_text(RunType::Reactive), "Reactive    ");
    EXPECT_STREQ(to_text(Change::QChange), "QChange     ");
    EXPECT_STREQ(to_text(Change::BCondition), "BCondition  ");
    EXPECT_STREQ(to_text(Change::Both), "Both        ");
}

TEST(GridFactors, UniformGridHasCentredWeights) {
    Stream s;
    build(*s, {{.nseg = 6, .dx = 4.0, .disp = 2.0}}, 1.0, 1.0, 0.1);
    s->disp(4) = 4.0;
    preproc1(*s, s->NSEG);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_DOUBLE_EQ(s->hdiv(i), 0.5);
        EXPECT_DOUBLE_EQ(s->hdivf(i), 0.5);
        EXPECT_DOUBLE_EQ(s->hplusf(i), 8.0);
        EXPECT_DOUBLE_EQ(s->hmultf(i), 32.0);
    }
    for (int i = 2; i <= 5; ++i) EXPECT_DOUBLE_EQ(s->hadv(i), 0.0);
    EXPECT_DOUBLE_EQ(s->dface(3), 3.0);
    EXPECT_DOUBLE_EQ(s->dface(4), 3.0);
    EXPECT_DOUBLE_EQ(s->dface(6), 2.0);
    EXPECT_DOUBLE_EQ(s->hplusb(6), 8.0);
}

// The face weights interpolate linearly between the centres of the two
// segments, on any grid: applied to the centres they give the face, applied
// to the dispersion of the segments they give the face dispersion.
TEST(GridFactors, FaceWeightsInterpolateLinearlyAcrossReachBoundaries) {
    Stream s;
    build(*s, {{.nseg = 2, .dx = 1.0, .disp = 1.0}, {.nseg = 3, .dx = 3.0, .disp = 5.0},
               {.nseg = 2, .dx = 0.5, .disp = 0.2}},
          1.0, 1.0, 0.1);
    preproc1(*s, s->NSEG);
    const RunState& rs = *s;
    double face = rs.XSTART;
    for (int i = 1; i <= rs.NSEG - 1; ++i) {
        face += rs.deltax(i);
        const double x0 = rs.dist(i), x1 = rs.dist(i + 1);
        EXPECT_DOUBLE_EQ(rs.hdivf(i) + rs.hdiv(i), 1.0) << "face " << i;
        EXPECT_NEAR(rs.hdivf(i) * x0 + rs.hdiv(i) * x1, face, 1e-12) << "face " << i;
        const double disp = (rs.disp(i) * (x1 - face) + rs.disp(i + 1) * (face - x0)) / (x1 - x0);
        EXPECT_NEAR(rs.dface(i), disp, 1e-12) << "face " << i;
    }
    // face 2 lies between a segment of length 1 and one of length 3
    EXPECT_DOUBLE_EQ(rs.hdivf(2), 0.75);
    EXPECT_DOUBLE_EQ(rs.dface(2), 2.0);
}

// A concentration that rises linearly along the stream is carried, not
// dispersed: with one flow, area and dispersion every interior row of the
// transport operator (half of the step's spatial terms) gives q/(2A) times
// the slope, whatever the segment lengths.
TEST(Coefficients, LinearProfileIsOnlyAdvectedOnAnyGrid) {
    Stream s;
    const double q = 3.0, A = 2.0;
    build(*s,
          {{.nseg = 3, .dx = 2.0, .disp = 1.5, .area = A},
           {.nseg = 4, .dx = 5.0, .disp = 1.5, .area = A},
           {.nseg = 3, .dx = 0.5, .disp = 1.5, .area = A}},
          q, 1.0, 0.1);
    testing_stream::setup(*s);
    RunState& rs = *s;
    // the spatial part of the diagonal, which the coefficients keep in no array
    plain::transport(rs, rs.NSEG, rs.work.ss_aface, rs.work.ss_areadisp, rs.work.ss_a, rs.work.ss_b,
              rs.work.ss_c);
    const auto& transb = rs.work.ss_b;
    const double slope = 0.25;
    auto profile = [&](int i) { return 4.0 + slope * rs.dist(i); };
    for (int i = 2; i <= rs.NSEG - 1; ++i) {
        const double row =
            rs.a(i) * profile(i - 1) + transb(i) * profile(i) + rs.c(i) * profile(i + 1);
        EXPECT_NEAR(row, 0.5 * q / A * slope, 1e-12) << "segment " << i;
    }
}

// Without lateral inflow each row of the transport operator sums to zero,
// except the first, whose sum is the weight of the boundary concentration.
TEST(Coefficients, RowSumsVanishWithoutLateralInflow) {
    Stream s;
    build(*s,
          {{.nseg = 3, .dx = 2.0, .disp = 0.5, .area = 2.0},
           {.nseg = 4, .dx = 5.0, .disp = 3.0, .area = 4.0},
           {.nseg = 2, .dx = 1.0, .disp = 1.0, .area = 1.5}},
          3.0, 1.0, 0.1);
    testing_stream::setup(*s);
    RunState& rs = *s;
    // the coefficients keep the spatial part of the diagonal in no array
    plain::transport(rs, rs.NSEG, rs.work.ss_aface, rs.work.ss_areadisp, rs.work.ss_a, rs.work.ss_b,
              rs.work.ss_c);
    const auto& transb = rs.work.ss_b;
    const int N = rs.NSEG;
    for (int i = 2; i <= N - 1; ++i)
        EXPECT_NEAR(rs.a(i) + transb(i) + rs.c(i), 0.0, 1e-12) << "segment " << i;
    EXPECT_NEAR(rs.a(N) + transb(N), 0.0, 1e-12);
    // a stream at the boundary concentration stays there: row 1 balances the
    // boundary term of the step (half the full operator's weight)
    EXPECT_NEAR(transb(1) + rs.c(1), 0.5 * rs.usweight, 1e-12);
    EXPECT_EQ(rs.a(1), 0.0);
    EXPECT_EQ(rs.c(N), 0.0);
    // face 3: segment 3 (length 2, area 2) meets segment 4 (length 5, area 4)
    EXPECT_DOUBLE_EQ(rs.aface(3), 5.0 / 7.0 * 2.0 + 2.0 / 7.0 * 4.0);
}

TEST(Coefficients, NoExchangeLeavesTheStorageZoneApart) {
    Stream s;
    build(*s, {{.nseg = 5, .alpha = 0.0}}, 1.0, 1.0, 0.5);
    testing_stream::setup(*s);
    ASSERT_EQ(s->nstretch, 1);
    EXPECT_EQ(stepterms::fwdstretch(*s, stepterms::TGROUP, 1)(1), 0.0);
    s->plain = std::make_unique<plain::Terms>(s->lim);
    preproc3(*s, s->NSEG, s->bterms, s->gamma, s->qlatin, s->clatin, s->area);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(s->gamma(i), 0.0);
        EXPECT_DOUBLE_EQ(s->plain->b(i), s->DTINV + s->bterms(i, 1));
        EXPECT_EQ(s->plain->tgroup(i, 1), 0.0);
    }
}

// The stored factors solve the assembled system: L·U·x reproduces the
// tridiagonal product a·x(i-1) + b·x(i) + c·x(i+1).
TEST(Decomp, FactorsReproduceTheSystem) {
    Stream s;
    build(*s, {{.nseg = 4, .dx = 3.0, .disp = 2.0, .alpha = 1e-3}, {.nseg = 3, .dx = 1.0}}, 2.0,
          1.0, 0.2);
    testing_stream::setup(*s);
    RunState& rs = *s;
    const int N = rs.NSEG;
    std::vector<double> x(N + 2, 0.0);
    for (int i = 1; i <= N; ++i) x[i] = std::sin(0.7 * i) + 2.0;
    rs.plain = std::make_unique<plain::Terms>(rs.lim);
    plain::Terms& t = *rs.plain;
    preproc3(rs, N, rs.bterms, rs.gamma, rs.qlatin, rs.clatin, rs.area);
    plain::decomp(rs, t, 1, N);  // the diagonal of solute 1 is still in b
    for (int i = 1; i <= N; ++i) t.d(i) = rs.a(i) * x[i - 1] + t.b(i) * x[i] + rs.c(i) * x[i + 1];
    plain::substit(rs, t, 1, N);
    for (int i = 1; i <= N; ++i) EXPECT_NEAR(rs.conc(i, 1), x[i], 1e-12) << "segment " << i;
}

TEST(Setstop, NearlyEqualTimesAreOneChange) {
    struct Case {
        double tq, tbc;
        int ibound;
        Change next;
        double tnext;
    };
    const Case cases[] = {
        {2.0, 2.0 + 0.5e-7, 1, Change::Both, 2.0},
        {2.0 + 0.5e-7, 2.0, 1, Change::Both, 2.0 + 0.5e-7},
        {2.0, 2.0 + 1e-6, 1, Change::QChange, 2.0},
        {2.0 + 1e-6, 2.0, 1, Change::BCondition, 2.0},
        {9.99e101, 9.99e101, 1, Change::Both, 9.99e101},
        // option 3: a flow change before the next interpolation makes it "Both"
        {1.5, 3.0, 3, Change::Both, 1.5},
        {3.0, 1.5, 3, Change::BCondition, 1.5},
    };
    for (const Case& c : cases) {
        Stream s;
        s->TQNEXT = c.tq;
        s->TBCNEXT = c.tbc;
        s->IBOUND = static_cast<BoundaryOption>(c.ibound);
        setstop(*s);
        EXPECT_EQ(s->NEXTCHANGE, c.next) << c.tq << " " << c.tbc << ": " << to_text(s->NEXTCHANGE);
        EXPECT_DOUBLE_EQ(s->TNEXT, c.tnext);
    }
}

TEST(Preproc, SchedulesTheFirstChanges) {
    Stream s;
    build(*s, {{.nseg = 4}}, 1.0, 1.0, 0.1);
    testing_stream::boundary(*s, 1, {{3.0, 1.0}, {5.0, 2.0}});
    s->TIME = s->TSTART = 1.0;
    testing_stream::setup(*s);
    EXPECT_EQ(s->JBOUND, 1);
    EXPECT_DOUBLE_EQ(s->TBCNEXT, 5.0);
    EXPECT_DOUBLE_EQ(s->TQNEXT, 9.99e101);
    EXPECT_DOUBLE_EQ(s->ustime(3), 9.99e101);
    EXPECT_EQ(s->NEXTCHANGE, Change::BCondition);
    EXPECT_DOUBLE_EQ(s->DTINV, 1.0 / 360.0);

    Stream t;
    build(*t, {{.nseg = 4}}, 1.0, 1.0, 0.1);
    testing_stream::boundary(*t, 3, {{0.0, 1.0}, {5.0, 2.0}});
    t->TIME = t->TSTART = 1.0;
    t->QSTEP = 0.5;
    testing_stream::setup(*t);
    EXPECT_DOUBLE_EQ(t->TBCNEXT, 1.0);  // option 3 interpolates from the first step on
    EXPECT_DOUBLE_EQ(t->TQNEXT, 1.5);
    EXPECT_EQ(t->NEXTCHANGE, Change::BCondition);
}

TEST(Preproc, RejectsADownstreamFluxWithoutDispersion) {
    Stream s;
    build(*s, {{.nseg = 4, .disp = 1.0}, {.nseg = 3, .disp = 0.0}}, 1.0, 1.0, 0.1);
    s->DSBOUND = 0.25;
    std::ostringstream console;
    s->console = &console;
    s->RUNTYPE = RunType::Conservative;
    EXPECT_THROW(preproc(*s, s->NSEG), FatalInputStop);
    const std::string text = console.str();
    EXPECT_NE(text.find("DSBOUND"), std::string::npos) << text;
    EXPECT_NE(text.find("2.50000000E-01"), std::string::npos) << text;
    EXPECT_NE(text.find("0.00000000E+00"), std::string::npos) << text;
    EXPECT_NE(text.find("Fatal Input Error"), std::string::npos) << text;
}

// With DSBOUND 0 a last reach without dispersion is sound: no 0/0 arises.
TEST(Preproc, LastReachWithoutDispersionAndNoDownstreamFlux) {
    Stream s;
    build(*s, {{.nseg = 4, .disp = 1.0}, {.nseg = 3, .disp = 0.0}}, 1.0, 2.0, 0.1);
    testing_stream::setup(*s);
    for (int k = 0; k < 5; ++k) dynamic(*s, s->NSEG);
    for (int i = 1; i <= s->NSEG; ++i) {
        EXPECT_TRUE(std::isfinite(s->conc(i, 1)));
        EXPECT_NEAR(s->conc(i, 1), 2.0, 1e-12);
    }
}

// The step's records of a stream too long for the caches go straight to
// memory; they are the same numbers: the rows before the last of a short
// domain on the same stream (which keeps them in the caches) are those of
// the long one.
TEST(Preproc3, LongStreamStoresTheRecordsOfAShortOne) {
    Stream s;
    build(*s, {{.nseg = 45000, .dx = 2.0, .disp = 0.5, .alpha = 1e-4, .area = 0.5}}, 0.2, 1.0,
          0.01, 3);
    RunState& rs = *s;
    for (int i = 1; i <= rs.NSEG; ++i) {
        rs.deltax(i) = 1.0 + 0.5 * (i % 7);
        rs.q(i) = 0.2 + 1e-6 * i;
        rs.qlatin(i) = 1e-6 * (i % 3);
        for (int j = 1; j <= 3; ++j) {
            rs.clatin(i, j) = 0.1 * j;
            rs.lambda(i, j) = 1e-5 * j;
            rs.lambda2(i, j) = 2e-5;
            rs.lamhat(i, j) = 1e-4;
            rs.lamhat2(i, j) = 5e-5 * (1 + i % 5);
            rs.kd(i, j) = 0.1;
            rs.rholam(i, j) = 1e-4;
            rs.csback(i, j) = 0.2;
        }
    }
    rs.IDECAY = rs.ISORB = 1;
    rs.RUNTYPE = settype(rs.IDECAY, rs.ISORB, rs.TSTEP);
    rs.DTINV = 1.0 / (3600.0 * rs.TSTEP);
    preproc1(rs, rs.NSEG);
    preproc2(rs, rs.NSEG);
    const int SHORT = 1000;
    auto records = [&] {
        std::vector<double> r;
        using namespace stepterms;
        const double* regions[] = {fwdterms(rs), bwdterms(rs), oldterms(rs)};
        const int lens[] = {fwdlen(3), bwdlen(3), oldlen(3)};
        for (int k = 0; k < 3; ++k) r.insert(r.end(), regions[k], regions[k] + (SHORT - 1) * lens[k]);
        return r;
    };
    preproc3(rs, SHORT, rs.bterms, rs.gamma, rs.qlatin, rs.clatin, rs.area);
    const std::vector<double> cached = records();
    preproc3(rs, rs.NSEG, rs.bterms, rs.gamma, rs.qlatin, rs.clatin, rs.area);
    const std::vector<double> streamed = records();
    ASSERT_EQ(cached.size(), streamed.size());
    for (std::size_t k = 0; k < cached.size(); ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(cached[k]), std::bit_cast<std::uint64_t>(streamed[k]))
            << "term " << k;
    EXPECT_NE(cached[stepterms::fwdlen(3)], 0.0);  // the multiplier of row 2
}
