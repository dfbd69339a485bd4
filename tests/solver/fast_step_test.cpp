// The fast form of the step against the equations: the solutes of a segment
// side by side must each give what that solute gives alone, and the results
// must agree with the difference equations evaluated term by term as
// written (divisions by the pivots and by twoplus, the old level saved after
// every step) to the last bits, across flow changes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "solver/terms.hpp"
#include "stream.hpp"

using testing_stream::build;
using testing_stream::Reach;
using testing_stream::Stream;

namespace {

const Reach upper{.nseg = 30, .dx = 4.0, .disp = 1.5, .area2 = 0.6, .alpha = 3e-3, .area = 1.2};
const Reach lower{.nseg = 25, .dx = 2.0, .disp = 0.8, .area2 = 1.1, .alpha = 1e-3, .area = 0.9};

// Solute s (1..3) of the reactive test stream: its own decay, sorption,
// lateral inflow and boundary values.
void solute(RunState& rs, int j, int s) {
    for (int i = 1; i <= rs.NSEG; ++i) {
        rs.qlatin(i) = 2e-4;
        rs.clatin(i, j) = 0.3 * s;
        rs.lambda(i, j) = 1e-5 * s;
        rs.lambda2(i, j) = 2e-5 / s;
        rs.lamhat(i, j) = 4e-4 * s;
        rs.lamhat2(i, j) = 2e-4;
        rs.kd(i, j) = 0.3 / s;
        rs.rholam(i, j) = 0.5 * rs.lamhat(i, j);
        rs.csback(i, j) = 0.1 * s;
    }
    rs.usbc(1, j) = rs.usconc(1, j) = rs.uscurrent(j) = 1.0 + s;
    rs.usbc(2, j) = rs.usconc(2, j) = 4.0 * s;
    rs.usbc(3, j) = rs.usconc(3, j) = 0.5;
}

// The stream with the given solutes (1..3 each), set up as the driver does.
void make(RunState& rs, std::initializer_list<int> solutes, bool reactive,
          std::initializer_list<Reach> reaches = {upper, lower}) {
    build(rs, reaches, 0.9, 1.0, 0.002, static_cast<int>(solutes.size()));
    rs.NBOUND = 3;
    rs.ustime(1) = 0.0;
    rs.ustime(2) = 0.02;
    rs.ustime(3) = 0.06;
    int j = 0;
    for (int s : solutes) solute(rs, ++j, s);
    if (!reactive)
        for (auto* v : {&rs.lambda, &rs.lambda2, &rs.lamhat, &rs.lamhat2, &rs.kd, &rs.rholam,
                        &rs.csback})
            v->fill(0.0);
    rs.IDECAY = rs.ISORB = reactive ? 1 : 0;
    rs.DSBOUND = 1e-4;
    testing_stream::setup(rs);
}

// Whether a flow change makes the areas change from segment to segment (as
// unsteady flow does), so that every segment is a stretch of its own.
bool varying_areas = false;

// A new flow on the segments (a flow change without a flow file), and the
// coefficients rebuilt with the saved level.
void change_flow(RunState& rs, int k, void (*rebuild)(RunState&)) {
    for (int i = 1; i <= rs.NSEG; ++i) {
        rs.q(i) = 0.9 + 0.05 * k + 1e-3 * i;
        rs.area(i) = (i <= upper.nseg ? upper.area : lower.area) * (1.0 + 0.1 * k) *
                     (varying_areas ? 1.0 + 1e-4 * i : 1.0);
        rs.qlatin(i) = 2e-4 * (1 + k % 2);
    }
    rebuild(rs);
}

void rebuild_fast(RunState& rs) {
    preproc3(rs, rs.NSEG, rs.btermsn, rs.gamman, rs.qlatinn, rs.clatinn, rs.arean);
}

// --- the difference equations term by term, as written (the reference)

// The coefficients of the equations as named, which the solver itself keeps
// only inside its step's terms.
struct Reference {
    Array2<double> twoplus, bwork, awork, bn, tgroup, igroup;
    Array1<double> an, cn;
    explicit Reference(const ModelLimits& lim)
        : twoplus(lim.MAXSEG, lim.MAXSOLUTE), bwork(lim.MAXSEG, lim.MAXSOLUTE),
          awork(lim.MAXSEG, lim.MAXSOLUTE), bn(lim.MAXSEG, lim.MAXSOLUTE),
          tgroup(lim.MAXSEG, lim.MAXSOLUTE), igroup(lim.MAXSEG, lim.MAXSOLUTE), an(lim.MAXSEG),
          cn(lim.MAXSEG) {}
};
std::unique_ptr<Reference> reference_state;

void reference_coefficients(RunState& rs, const Array2<double>& btermsn,
                            const Array1<double>& gamman, const Array1<double>& qlatinn,
                            const Array2<double>& clatinn, const Array1<double>& arean) {
    Reference& ref = *reference_state;
    const int N = rs.NSEG;
    const double DTINV = rs.DTINV;
    transport(rs, N, rs.aface, rs.work.ss_areadisp, rs.a, rs.work.ss_b, rs.c);
    for (int i = 1; i <= N; ++i) rs.gamma(i) = rs.area(i) * rs.alpha(i) / (DTINV * rs.area2(i));
    std::vector<double> b(N + 1);
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        for (int i = 1; i <= N; ++i) {
            const double alpha = rs.alpha(i), gamma = rs.gamma(i);
            ref.twoplus(i, j) = rs.lhat2dt(i, j) + rs.lam2dt(i, j) + 2.0 + gamma;
            rs.bterms(i, j) = rs.work.ss_b(i) + rs.kd(i, j) * rs.sgroup(i, j) + 0.5 * rs.lambda(i, j);
            b[i] = rs.bterms(i, j) + DTINV + 0.5 * alpha * (1.0 - gamma / ref.twoplus(i, j));
            ref.bn(i, j) = DTINV - btermsn(i, j) - 0.5 * alpha * (1.0 - gamman(i) / ref.twoplus(i, j));
            ref.tgroup(i, j) = 0.5 * alpha * (4.0 + gamma - gamman(i)) / ref.twoplus(i, j);
            ref.igroup(i, j) = 0.5 * (rs.clatin(i, j) * rs.qlatin(i) / rs.area(i) +
                                     clatinn(i, j) * qlatinn(i) / arean(i));
        }
        ref.bwork(1, j) = b[1];
        for (int i = 2; i <= N; ++i) {
            ref.awork(i, j) = rs.a(i) / ref.bwork(i - 1, j);
            ref.bwork(i, j) = b[i] - ref.awork(i, j) * rs.c(i - 1);
        }
    }
}

void rebuild_reference(RunState& rs) {
    reference_coefficients(rs, rs.btermsn, rs.gamman, rs.qlatinn, rs.clatinn, rs.arean);
}

// The copies of saven, then its terms as written.
void reference_saven(RunState& rs) {
    Reference& ref = *reference_state;
    rs.levelsaved = false;
    saven(rs, rs.NSEG);
    for (int i = 1; i <= rs.NSEG; ++i) {
        ref.an(i) = rs.a(i);
        ref.cn(i) = rs.c(i);
        for (int j = 1; j <= rs.NSOLUTE; ++j) {
            ref.bn(i, j) = -0.5 * rs.alpha(i) * (1.0 - rs.gamman(i) / ref.twoplus(i, j)) +
                          (rs.DTINV - rs.btermsn(i, j));
            ref.tgroup(i, j) = (4.0 + rs.gamma(i) - rs.gamman(i)) * 0.5 * rs.alpha(i) / ref.twoplus(i, j);
            ref.igroup(i, j) = 0.5 * (rs.clatin(i, j) * rs.qlatin(i) / rs.area(i) +
                                     rs.clatinn(i, j) * rs.qlatinn(i) / rs.arean(i));
        }
    }
}

void reference_step(RunState& rs, bool reactive) {
    Reference& ref = *reference_state;
    const int N = rs.NSEG;
    std::vector<double> d(N + 1), old(N + 1);
    for (int j = 1; j <= rs.NSOLUTE; ++j) {
        const double usnew = rs.usconc(rs.JBOUND, j), uscur = rs.uscurrent(j);
        auto& conc = rs.conc;
        for (int i = 1; i <= N; ++i) old[i] = conc(i, j);
        for (int i = 1; i <= N; ++i) {
            d[i] = ref.igroup(i, j) + rs.conc2(i, j) * ref.tgroup(i, j) + conc(i, j) * ref.bn(i, j);
            if (i > 1) d[i] -= conc(i - 1, j) * ref.an(i);
            if (i < N) d[i] -= conc(i + 1, j) * ref.cn(i);
            if (reactive)
                d[i] += 2.0 * rs.sorb(i, j) * rs.sgroup(i, j) +
                        rs.alpha(i) * rs.sgroup2(i, j) / ref.twoplus(i, j);
        }
        const double dx1 = rs.deltax(1), dxN = rs.deltax(N);
        d[1] += (usnew * rs.aface(1) / rs.area(1) + uscur * rs.afaceendn[0] / rs.arean(1)) *
                    rs.dface(1) / (dx1 * dx1) +
                0.5 * (usnew * rs.q(1) / (dx1 * rs.area(1)) + uscur * rs.qendn[0] / (dx1 * rs.arean(1)));
        d[N] += 0.5 * rs.DSBOUND / dxN * (rs.afaceendn[1] / rs.arean(N) + rs.aface(N) / rs.area(N)) -
                0.25 * rs.DSBOUND / rs.dface(N) * (rs.q(N) / rs.area(N) + rs.qendn[1] / rs.arean(N));
        for (int i = 2; i <= N; ++i) d[i] -= d[i - 1] * ref.awork(i, j);
        conc(N, j) = d[N] / ref.bwork(N, j);
        for (int i = N - 1; i >= 1; --i) conc(i, j) = (d[i] - conc(i + 1, j) * rs.c(i)) / ref.bwork(i, j);
        for (int i = 1; i <= N; ++i) {
            const double lam2dt = reactive ? rs.lam2dt(i, j) : 0.0;
            const double lhat2dt = reactive ? rs.lhat2dt(i, j) : 0.0;
            rs.conc2(i, j) = ((reactive ? 2.0 * rs.sgroup2(i, j) : 0.0) + conc(i, j) * rs.gamma(i) +
                              old[i] * rs.gamman(i) +
                              rs.conc2(i, j) * (2.0 - rs.gamman(i) - lam2dt - lhat2dt)) /
                             ref.twoplus(i, j);
            if (reactive)
                rs.sorb(i, j) = ((old[i] + conc(i, j)) * rs.lhatdt(i, j) * rs.kd(i, j) +
                                 rs.sorb(i, j) * (2.0 - rs.lhatdt(i, j))) /
                                (2.0 + rs.lhatdt(i, j));
        }
        rs.uscurrent(j) = usnew;
    }
}

// Steps, with a boundary change and three flow changes on the way. `fast`
// runs the solver's own routines, otherwise the reference.
void run(RunState& rs, bool fast) {
    const bool reactive = rs.RUNTYPE == RunType::Reactive;
    if (!fast) {
        reference_state = std::make_unique<Reference>(rs.lim);
        rebuild_reference(rs);
        reference_saven(rs);
    }
    for (int k = 1; k <= 80; ++k) {
        if (k == 20) rs.JBOUND = 2;
        if (k == 50) rs.JBOUND = 3;
        if (k % 25 == 0) change_flow(rs, k / 25, fast ? rebuild_fast : rebuild_reference);
        if (fast) {
            if (reactive)
                react(rs, rs.NSEG);
            else
                conser(rs, rs.NSEG);
            saven(rs, rs.NSEG);
        } else {
            reference_step(rs, reactive);
            reference_saven(rs);
        }
    }
}

}  // namespace

TEST(FastStep, SolutesSideBySideGiveWhatEachGivesAlone) {
    for (bool reactive : {true, false}) {
        Stream three;
        make(*three, {1, 2, 3}, reactive);
        run(*three, true);
        for (int s = 1; s <= 3; ++s) {
            Stream alone;
            make(*alone, {s}, reactive);
            run(*alone, true);
            for (int i = 1; i <= three->NSEG; ++i) {
                EXPECT_DOUBLE_EQ(three->conc(i, s), alone->conc(i, 1)) << i << " " << s;
                EXPECT_DOUBLE_EQ(three->conc2(i, s), alone->conc2(i, 1)) << i << " " << s;
                EXPECT_DOUBLE_EQ(three->sorb(i, s), alone->sorb(i, 1)) << i << " " << s;
            }
        }
    }
}

// A build with room for more solutes than go side by side takes them in groups.
TEST(FastStep, MoreSolutesThanGoSideBySideGoInGroups) {
    ModelLimits limits = TAVO_LIMITS;
    limits.MAXSOLUTE = 5;
    for (bool reactive : {true, false}) {
        Stream five;
        five.rs = std::make_unique<RunState>(limits);
        make(*five, {1, 2, 3, 1, 2}, reactive);
        run(*five, true);
        for (int j : {1, 4, 5}) {
            Stream alone;
            make(*alone, {j == 1 ? 1 : j - 3}, reactive);
            run(*alone, true);
            for (int i = 1; i <= five->NSEG; ++i) {
                EXPECT_DOUBLE_EQ(five->conc(i, j), alone->conc(i, 1)) << i << " " << j;
                EXPECT_DOUBLE_EQ(five->conc2(i, j), alone->conc2(i, 1)) << i << " " << j;
                EXPECT_DOUBLE_EQ(five->sorb(i, j), alone->sorb(i, 1)) << i << " " << j;
            }
        }
    }
}

// The largest relative difference of the concentrations of two runs.
double worst_difference(RunState& got, RunState& want) {
    double worst = 0.0;
    for (int j = 1; j <= got.NSOLUTE; ++j)
        for (int i = 1; i <= got.NSEG; ++i)
            for (auto x : {&RunState::conc, &RunState::conc2, &RunState::sorb}) {
                const double w = (want.*x)(i, j), g = (got.*x)(i, j);
                worst = std::max(worst, std::fabs(g - w) / std::max(std::fabs(w), 1e-300));
            }
    return worst;
}

TEST(FastStep, AgreesWithTheEquationsAsWrittenToTheLastBits) {
    for (bool reactive : {true, false}) {
        Stream fast, reference;
        make(*fast, {1, 2, 3}, reactive);
        make(*reference, {1, 2, 3}, reactive);
        run(*fast, true);
        run(*reference, false);
        EXPECT_LT(worst_difference(*fast, *reference), 1e-12) << "reactive " << reactive;
        EXPECT_GT(fast->conc(fast->NSEG, 1), 0.1);  // the pulse has come through
    }
}

// The coefficients are built block by block: a stream of two whole blocks and
// one more segment, whose reach boundary lies inside a block and whose last
// segment is a block of its own, agrees with the equations as well.
TEST(FastStep, AgreesWithTheEquationsAcrossBlocksOfSegments) {
    const int n = 2 * blocks::BLOCK + 1;
    const Reach first{.nseg = n / 2 + 7, .dx = 3.0, .disp = 1.5, .area2 = 0.6, .alpha = 3e-3,
                      .area = 1.2};
    Reach second = lower;
    second.nseg = n - first.nseg;
    for (bool reactive : {true, false}) {
        Stream fast, reference;
        make(*fast, {1, 2, 3}, reactive, {first, second});
        make(*reference, {1, 2, 3}, reactive, {first, second});
        ASSERT_EQ(fast->NSEG, n);
        run(*fast, true);
        run(*reference, false);
        EXPECT_LT(worst_difference(*fast, *reference), 1e-12) << "reactive " << reactive;
    }
}

// A block of segments within one run of equal reaction factors takes them
// as constants: two reaches of their own decay and sorption, the first one
// over two whole blocks, the second beginning inside the third block (the
// factors read row by row there) and filling the fourth (its own constants),
// agree with the equations. So they do where the flow changes make the areas
// change from segment to segment, and every segment is a stretch whose
// sorbed-phase terms are those of its reach.
TEST(FastStep, AgreesWithTheEquationsAlongLongRunsOfEqualReactions) {
    Reach first = upper, second = lower;
    first.nseg = 2 * blocks::BLOCK + 5;
    second.nseg = 2 * blocks::BLOCK - 5;
    auto own_reactions = [&](RunState& rs) {
        for (int j = 1; j <= rs.NSOLUTE; ++j)
            for (int i = first.nseg + 1; i <= rs.NSEG; ++i)
                for (auto* v : {&rs.lambda, &rs.lambda2, &rs.lamhat, &rs.kd, &rs.rholam})
                    (*v)(i, j) *= 1.5 + 0.1 * j;
        testing_stream::setup(rs);
    };
    for (bool varying : {false, true}) {
        varying_areas = varying;
        for (bool reactive : {true, false}) {
            Stream fast, reference;
            make(*fast, {1, 2, 3}, reactive, {first, second});
            make(*reference, {1, 2, 3}, reactive, {first, second});
            own_reactions(*fast);
            own_reactions(*reference);
            EXPECT_EQ(fast->reactend(1), reactive ? first.nseg : fast->NSEG);
            EXPECT_EQ(fast->reactend(fast->NSEG), fast->NSEG);
            run(*fast, true);
            run(*reference, false);
            EXPECT_EQ(fast->persegment, varying);
            EXPECT_LT(worst_difference(*fast, *reference), 1e-12)
                << "reactive " << reactive << ", varying " << varying;
        }
    }
    varying_areas = false;
}

// The stretch terms are read once for each stretch of equal terms: a stream
// of short reaches, some of a single segment, agrees with the equations too.
TEST(FastStep, AgreesWithTheEquationsOverShortStretches) {
    // reach k: k segments, the parameters of the upper or the lower reach
    auto r = [](int k) {
        Reach reach = k % 2 ? upper : lower;
        reach.nseg = k;
        reach.alpha *= 1.0 + 0.1 * k;
        return reach;
    };
    for (bool reactive : {true, false}) {
        Stream fast, reference;
        make(*fast, {1, 2, 3}, reactive, {r(1), r(2), r(3), r(4), r(5), r(6), r(7), r(8)});
        make(*reference, {1, 2, 3}, reactive, {r(1), r(2), r(3), r(4), r(5), r(6), r(7), r(8)});
        ASSERT_EQ(fast->nstretch, 8);
        run(*fast, true);
        run(*reference, false);
        EXPECT_LT(worst_difference(*fast, *reference), 1e-12) << "reactive " << reactive;
    }
}

// The stretches are the runs of segments whose stretch terms are equal bit
// for bit: here the reaches, after set-up, a flow change and saven. The
// coefficients are built in blocks of segments: the fifth reach begins the
// second block and runs on into the third; the last reach, equal to the one
// before, joins it.
TEST(Stretches, AreTheReachesWithTheirOwnTerms) {
    auto reach = [](int nseg, double alpha) {
        return Reach{.nseg = nseg, .dx = 2.0, .disp = 1.0, .area2 = 0.6, .alpha = alpha, .area = 1.0};
    };
    const int fourth = blocks::BLOCK - 6;
    Stream s;
    make(*s, {1, 2}, true,
         {reach(3, 1e-3), reach(1, 2e-3), reach(2, 1e-3), reach(fourth, 3e-3), reach(blocks::BLOCK + 3, 1e-3),
          reach(4, 1e-3)});
    const std::vector<int> want = {1, 4, 5, 7, blocks::BLOCK + 1};
    auto stretches = [&] {
        std::vector<int> got;
        for (int r = 1; r <= s->nstretch; ++r) got.push_back(s->stretchfirst(r));
        EXPECT_EQ(s->stretchfirst(s->nstretch + 1), s->NSEG + 1);
        return got;
    };
    EXPECT_EQ(stretches(), want);  // after set-up: preproc3, then saven
    // a new flow, changing along the stream; a new area, the same in all reaches
    for (int i = 1; i <= s->NSEG; ++i) {
        s->q(i) = 1.1 + 1e-3 * i;
        s->area(i) = 1.2;
    }
    rebuild_fast(*s);
    EXPECT_EQ(stretches(), want);
    react(*s, s->NSEG);
    saven(*s, s->NSEG);
    EXPECT_EQ(stretches(), want);
}

// Areas that change from segment to segment (unsteady flow) make every
// segment a stretch of its own.
TEST(Stretches, AreasChangingAlongTheStreamMakeOneForEachSegment) {
    Stream s;
    make(*s, {1, 2, 3}, true);
    for (int i = 1; i <= s->NSEG; ++i) s->area(i) = 1.0 + 0.01 * i;
    rebuild_fast(*s);
    EXPECT_EQ(s->nstretch, s->NSEG);
    for (int r = 1; r <= s->nstretch + 1; ++r) EXPECT_EQ(s->stretchfirst(r), r);
}
