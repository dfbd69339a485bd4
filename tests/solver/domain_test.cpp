// The model domain may end above the last segment (tavofit runs the model
// only down to a little below the reach it fits): segments 1..last must then
// behave exactly as a stream that ends at `last`, and the segments below are
// left alone.
#include <gtest/gtest.h>

#include "solver/changes.hpp"
#include "stream.hpp"

using testing_stream::build;
using testing_stream::Reach;
using testing_stream::Stream;

namespace {

const Reach upper{.nseg = 25, .dx = 4.0, .disp = 1.5, .area2 = 0.6, .alpha = 3e-3, .area = 1.2};
const Reach lower{.nseg = 15, .dx = 2.0, .disp = 0.8, .area2 = 1.1, .alpha = 1e-3, .area = 0.9};

void reactive(RunState& rs) {
    rs.IDECAY = 1;
    rs.ISORB = 1;
    for (int i = 1; i <= rs.NSEG; ++i) {
        rs.lambda(i, 1) = 2e-5;
        rs.lambda2(i, 1) = 1e-5;
        rs.lamhat(i, 1) = 4e-4;
        rs.lamhat2(i, 1) = 2e-4;
        rs.kd(i, 1) = 0.3;
        rs.rholam(i, 1) = 0.5 * rs.lamhat(i, 1);
    }
}

// A pulse down the stream; the set-up and the steps end at segment `last`.
void run(RunState& rs, int last, bool react_too) {
    testing_stream::boundary(rs, 1, {{0.0, 1.0}, {0.02, 5.0}, {0.06, 1.0}});
    rs.DSBOUND = 1e-4;
    if (react_too) reactive(rs);
    rs.RUNTYPE = settype(rs.IDECAY, rs.ISORB, rs.TSTEP);
    preproc(rs, last);
    saven(rs, last);
    steady(rs, last);
    rs.NSTEP = 4;
    for (int k = 0; k < 60; ++k) dynamic(rs, last);
}

}  // namespace

TEST(Domain, ShorterDomainIsAStreamEndingThere) {
    for (bool react_too : {false, true}) {
        Stream whole, cut;
        build(*whole, {upper, lower}, 0.9, 1.0, 0.002);
        Reach upper_only = upper;
        build(*cut, {upper_only}, 0.9, 1.0, 0.002);
        // Below the domain: values the run must not touch.
        for (int i = upper.nseg + 1; i <= whole->NSEG; ++i) whole->conc(i, 1) = -7.0;
        run(*whole, upper.nseg, react_too);
        run(*cut, cut->NSEG, react_too);
        for (int i = 1; i <= upper.nseg; ++i) {
            EXPECT_DOUBLE_EQ(whole->conc(i, 1), cut->conc(i, 1)) << i << " " << react_too;
            EXPECT_DOUBLE_EQ(whole->conc2(i, 1), cut->conc2(i, 1)) << i << " " << react_too;
            EXPECT_DOUBLE_EQ(whole->sorb(i, 1), cut->sorb(i, 1)) << i << " " << react_too;
        }
        for (int i = upper.nseg + 1; i <= whole->NSEG; ++i) EXPECT_EQ(whole->conc(i, 1), -7.0);
    }
}
