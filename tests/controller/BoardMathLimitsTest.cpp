// The board's arithmetic at the ends of its ranges, where the fuzzer found
// undefined behaviour: products that overflowed 64 bits, and float results
// outside the int32 range converted with a plain cast.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "controller/AffineSolve.h"

using platform::Point;

namespace {

constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;

}  // namespace

TEST(AffineSolveLimits, ExtremePointsWrapAsThirtyTwoBitArithmetic) {
    // Expected values: the exact products and sums taken modulo 2^32.
    const std::array<Point, 3> m{Point{kMin, kMax}, Point{kMax, kMin}, Point{-1, kMin}};
    const std::array<Point, 3> t{Point{kMax, -7}, Point{5, kMax}, Point{kMin, kMin}};
    const controller::AffineSolution s = controller::solveAffine(m, t);
    EXPECT_EQ(s.D, kMin);
    EXPECT_EQ(s.Nxa, kMin + 5);
    EXPECT_EQ(s.Nxb, kMin + 5);
    EXPECT_EQ(s.Nxc, 5);
    EXPECT_EQ(s.Nya, -1);
    EXPECT_EQ(s.Nyb, -1);
    EXPECT_EQ(s.Nyc, kMax);
}

TEST(AffineSolveLimits, ResultsOutsideTheIntRangeBecomeTheIndefiniteValue) {
    // A frame's current calibration with a huge factor: the composed
    // coefficient does not fit an int32 and comes out as 0x80000000, as the
    // x86 conversion gives it; the others are computed as usual.
    const std::array<std::int32_t, 7> identity{1, 0, 0, 0, 1, 0, 1};
    struct Case {
        std::int32_t factor;
    };
    for (const Case c : {Case{kMax}, Case{kMin}}) {
        const std::array<std::int32_t, 7> current{c.factor, 0, 0, 0, 1, 0, 1};
        const auto composed = controller::composeCalibration(identity, current);
        EXPECT_EQ(composed.result, (std::array<std::int32_t, 7>{kMin, 0, 0, 0, 1000, 0, 1000}))
            << c.factor;
    }

    // A one-pixel board scales by 16383: the offset no longer fits.
    controller::AffineSolution s;
    s.D = 1;
    s.Nxa = 1;
    s.Nyb = 1;
    s.Nxc = kMax;
    s.Nyc = 2;
    const auto k = controller::deviceCoefficientsFrom(s, 1, 1);
    EXPECT_EQ(k, (std::array<std::int32_t, 7>{1, 0, kMin, 0, 1, 32766, 1}));
}
