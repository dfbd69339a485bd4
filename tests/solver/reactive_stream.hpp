// A stream of two reaches with up to three reactive solutes, each with its
// own decay, sorption, lateral inflow and boundary values, and flow changes
// made in place: what the tests of the fast step run.
#pragma once
#include "stream.hpp"

namespace testing_stream {

inline const Reach upper{.nseg = 30, .dx = 4.0, .disp = 1.5, .area2 = 0.6, .alpha = 3e-3,
                         .area = 1.2};
inline const Reach lower{.nseg = 25, .dx = 2.0, .disp = 0.8, .area2 = 1.1, .alpha = 1e-3,
                         .area = 0.9};

// Solute j takes the parameters of solute s (1..3) of the reactive stream.
inline void solute(RunState& rs, int j, int s) {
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

// The stream with the given solutes (1..3 each) and three boundary
// conditions of option 1, before the set-up.
inline void make_reactive(RunState& rs, std::initializer_list<int> solutes, bool reactive,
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
}

// The stream set up as the driver does.
inline void make(RunState& rs, std::initializer_list<int> solutes, bool reactive,
                 std::initializer_list<Reach> reaches = {upper, lower}) {
    make_reactive(rs, solutes, reactive, reaches);
    setup(rs);
}

// Flow change k made in place (without a flow file), the coefficients rebuilt
// with the saved level. With `varying` the areas change from segment to
// segment, as under unsteady flow, so that every segment is a stretch.
inline void change_flow(RunState& rs, int k, bool varying) {
    for (int i = 1; i <= rs.NSEG; ++i) {
        rs.q(i) = 0.9 + 0.05 * k + 1e-3 * i;
        rs.area(i) = (i <= upper.nseg ? upper.area : lower.area) * (1.0 + 0.1 * k) *
                     (varying ? 1.0 + 1e-4 * i : 1.0);
        rs.qlatin(i) = 2e-4 * (1 + k % 2);
    }
    preproc3(rs, rs.NSEG, rs.btermsn, rs.gamman, rs.qlatinn, rs.clatinn, rs.arean);
}

// Step k of 80 (from 1): a boundary change at steps 20 and 50 and three
// flow changes on the way, the step, saven.
inline void step_with_changes(RunState& rs, int k, bool varying) {
    if (k == 20) rs.JBOUND = 2;
    if (k == 50) rs.JBOUND = 3;
    if (k % 25 == 0) change_flow(rs, k / 25, varying);
    if (rs.RUNTYPE == RunType::Reactive)
        react(rs, rs.NSEG);
    else
        conser(rs, rs.NSEG);
    saven(rs, rs.NSEG);
}
inline constexpr int STEPS_WITH_CHANGES = 80;
inline void run_with_changes(RunState& rs, bool varying = false) {
    for (int k = 1; k <= STEPS_WITH_CHANGES; ++k) step_with_changes(rs, k, varying);
}

}  // namespace testing_stream
