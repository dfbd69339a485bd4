// The spacing of a dynamic run's observation times: one time step apart as
// written is one step apart, whatever the rounding of the times and the step.
#include <gtest/gtest.h>

#include <cmath>

#include "observations.hpp"

namespace {

TEST(Spacing, OneStepApartToWithinRoundingIsNotTooClose) {
    struct Case {
        double earlier, later, tstep;
        bool too_close;
    };
    const Case cases[] = {
        // 0.015 - 0.010 is 0.004999999999999999 in binary, one unit in the
        // last place of the step below it.
        {0.010, 0.015, 0.005, false},
        {0.080, 0.085, 0.005, false},
        // Times of some hours: their rounding is far above the step's.
        {1.000, 1.005, 0.005, false},
        {100.005, 100.010, 0.005, false},
        {4999.99, 5000.0, 0.01, false},
        {0.3, 0.4, 0.1, false},
        {0.010, 0.020, 0.005, false},
        // Truly closer: by far more than rounding.
        {0.1, 0.104, 0.005, true},
        {0.25, 0.25, 0.005, true},
        {1.0, 1.005 - 1e-12, 0.005, true},
        {0.010, std::nextafter(0.015, 0.0) - 1e-17, 0.005, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(closer_than_step(c.earlier, c.later, c.tstep), c.too_close)
            << c.earlier << " " << c.later << " step " << c.tstep << ": spacing "
            << c.later - c.earlier;
}

}  // namespace
