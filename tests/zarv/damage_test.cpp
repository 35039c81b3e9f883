// The hop heights of damage digits.
#include <gtest/gtest.h>

#include "zarv/damage.hpp"

namespace {

double hop(double time, double k, int i) {
    DamageDigitY y;
    y.time = time;
    y.k = k;
    return y(i);
}

TEST(DamageDigitY, HopTable) {
    struct Case {
        double time, k;
        int index;
        double offset;
    } cases[] = {
        {0.0, 1.0, 0, 0.0},
        {6.0, 1.0, 0, 2.0},     // first peak of a single digit
        {12.0, 1.0, 0, 0.0},
        {15.0, 1.0, 0, 0.5},    // second peak, a quarter as high
        {3.0, 1.0, 0, 1.5},
        {19.5, 1.0, 0, 0.125},  // third peak
        {23.25, 1.0, 0, 0.0},   // at rest from here on
        {40.0, 1.0, 0, 0.0},
        // 345 at time 0: digit 4 runs 2 frames ahead, digit 3 four.
        {0.0, 1.0 / 3, 0, 0.0},
        {0.0, 1.0 / 3, 1, (1.0 - (2.0 / 6 - 1) * (2.0 / 6 - 1)) * (2.0 - 1.0 / 3)},
        {0.0, 1.0 / 3, 2, (1.0 - (4.0 / 6 - 1) * (4.0 / 6 - 1)) * (2.0 - 2.0 / 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " k " << c.k << " digit " << c.index);
        EXPECT_NEAR(hop(c.time, c.k, c.index), c.offset, 1e-12);
    }
    EXPECT_NEAR(hop(0.0, 1.0 / 3, 1), 0.926, 0.001);
    EXPECT_NEAR(hop(0.0, 1.0 / 3, 2), 1.185, 0.001);
}

}  // namespace
