// The fast form of the step: the solutes of a segment side by side must each
// give what that solute gives alone, and the stretches of equal terms are
// the runs of segments they should be. Its agreement with the plain step is
// in agreement_test.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "reactive_stream.hpp"
#include "solver/kernel/stretches.hpp"

using testing_stream::make;
using testing_stream::Reach;
using testing_stream::run_with_changes;
using testing_stream::Stream;

namespace {

void rebuild_fast(RunState& rs) {
    preproc3(rs, rs.NSEG, rs.btermsn, rs.gamman, rs.qlatinn, rs.clatinn, rs.arean);
}

}  // namespace

TEST(FastStep, SolutesSideBySideGiveWhatEachGivesAlone) {
    for (bool reactive : {true, false}) {
        Stream three;
        make(*three, {1, 2, 3}, reactive);
        run_with_changes(*three);
        for (int s = 1; s <= 3; ++s) {
            Stream alone;
            make(*alone, {s}, reactive);
            run_with_changes(*alone);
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
        five.rs = std::make_unique<RunState>(limits, StudySize::at_limits(limits));
        make(*five, {1, 2, 3, 1, 2}, reactive);
        run_with_changes(*five);
        for (int j : {1, 4, 5}) {
            Stream alone;
            make(*alone, {j == 1 ? 1 : j - 3}, reactive);
            run_with_changes(*alone);
            for (int i = 1; i <= five->NSEG; ++i) {
                EXPECT_DOUBLE_EQ(five->conc(i, j), alone->conc(i, 1)) << i << " " << j;
                EXPECT_DOUBLE_EQ(five->conc2(i, j), alone->conc2(i, 1)) << i << " " << j;
                EXPECT_DOUBLE_EQ(five->sorb(i, j), alone->sorb(i, 1)) << i << " " << j;
            }
        }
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
