// The board's arithmetic: targets, the affine solve and its conversion into
// the frame's calibration, touch areas, grid lines, and the version table.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "controller/AffineSolve.h"
#include "controller/BoardGeometry.h"
#include "controller/OsVersionInfo.h"

using controller::calibrationTargets;
using platform::Point;

namespace {

// Seven numbers make a calibration: x' = (k0*x + k1*y + k2) / k6 and y' = (k3*x + k4*y + k5) / k6.
// With divisor 1 and ones at k0 and k4, this leaves every point where it is.
std::array<std::int32_t, 7> identityCalibration() { return {1, 0, 0, 0, 1, 0, 1}; }

}  // namespace

// Three targets are enough, as three point pairs fix the six unknowns of an affine map. The inset
// is a tenth of each side by itself: 100 of 1000 across, 80 of 800 down.
TEST(BoardGeometry, TargetsSitATenthIn) {
    const auto t = calibrationTargets(1000, 800);
    EXPECT_EQ(t[0], (Point{100, 80}));
    EXPECT_EQ(t[1], (Point{900, 80}));
    EXPECT_EQ(t[2], (Point{100, 720}));
}

// Solving the targets against themselves gives equal D, Nxa and Nyb and zero offsets, so the
// ratios are exactly 1. The composed result is in thousandths, hence 1000 where the identity
// passed in has 1.
TEST(AffineSolve, MeasuredOnTargetsGivesIdentityAfterComposition) {
    const auto t = calibrationTargets(1000, 1000);
    const auto s = controller::solveAffine(t, t);
    ASSERT_TRUE(s.valid());
    const auto k = controller::deviceCoefficientsFrom(s, 1000, 1000);
    const auto c = controller::composeCalibration(k, identityCalibration());
    EXPECT_EQ(c.result, (std::array<std::int32_t, 7>{1000, 0, 0, 0, 1000, 0, 1000}));
}

TEST(AffineSolve, NewCoefficientsCarryMeasuredDeviceUnitsOntoTargetsWithinOneUnit) {
    // 16383 / 5461 is exactly 3, so board pixels and device units differ by
    // a whole factor and the round trip can be checked exactly.
    const int side = 5461;
    // Targets are whole pixels: a tenth of 5461 is 546.1, cut to 546.
    const auto t = calibrationTargets(side, side);
    EXPECT_EQ(t[0], (Point{546, 546}));
    const std::array<Point, 3> m = {Point{560, 530}, Point{4890, 551}, Point{541, 4940}};
    const auto s = controller::solveAffine(m, t);
    ASSERT_TRUE(s.valid());
    const auto k = controller::deviceCoefficientsFrom(s, side, side);
    for (int i = 0; i < 3; ++i) {
        const double x = m[i].x * 3.0, y = m[i].y * 3.0;
        const double mappedX = (k[0] * x + k[1] * y + k[2]) / k[6];
        const double mappedY = (k[3] * x + k[4] * y + k[5]) / k[6];
        // The tolerance is one device unit, a third of a pixel here, which leaves room for the
        // truncated coefficients but not for a target missed by a whole pixel.
        EXPECT_NEAR(mappedX, t[i].x * 3.0, 1.0) << "target " << i;
        EXPECT_NEAR(mappedY, t[i].y * 3.0, 1.0) << "target " << i;
    }
    EXPECT_EQ(t[0].x * 3, 1638);
}

// The cross term in x is multiplied by the integer quotient h / w, and 1080 / 1920 is 0. Its
// counterpart in y uses w / h, which is 1 here, so that one survives.
TEST(AffineSolve, WideBoardLosesTheCrossTermThroughIntegerRatios) {
    const auto t = calibrationTargets(1920, 1080);
    const std::array<Point, 3> m = {Point{200, 100}, Point{1700, 120}, Point{180, 980}};
    const auto s = controller::solveAffine(m, t);
    ASSERT_TRUE(s.valid());
    // Without this check a solve that gave no cross term at all would also pass the test below.
    ASSERT_NE(s.Nxb, 0);
    const auto k = controller::deviceCoefficientsFrom(s, 1920, 1080);
    EXPECT_EQ(k[1], 0);
}

// Points on one line fix no unique map. Here D is (100-300)*(200-300) - (200-300)*(100-300) =
// 20000 - 20000 = 0.
TEST(AffineSolve, CollinearMeasuredPointsAreRejected) {
    const auto t = calibrationTargets(1000, 800);
    const std::array<Point, 3> m = {Point{100, 100}, Point{200, 200}, Point{300, 300}};
    EXPECT_FALSE(controller::solveAffine(m, t).valid());
}

TEST(AffineSolve, CompositionAppliesTheNewMapAfterTheCurrentOne) {
    // Current: x' = 2x + 100, y' = y.
    const std::array<std::int32_t, 7> current = {2000, 0, 100000, 0, 1000, 0, 1000};
    const std::array<std::int32_t, 7> fresh = {500, 0, 0, 0, 1000, 5000, 1000};
    // The order of the arguments matters: the new map comes first, the current one second.
    // Swapped, the x offset would be 2*0 + 100, so 100000 in place of 50000.
    const auto c = controller::composeCalibration(fresh, current);
    // 0.5 * (2x + 100) = x + 50; y + 5.
    EXPECT_EQ(c.result, (std::array<std::int32_t, 7>{1000, 0, 50000, 0, 1000, 5000, 1000}));
}

// The other six numbers of the broken calibration are nonzero on purpose: if one leaked through,
// the result would differ from the fresh map.
TEST(AffineSolve, CurrentDivisorZeroCountsAsIdentity) {
    const std::array<std::int32_t, 7> broken = {7, 3, 9, 4, 2, 8, 0};
    const std::array<std::int32_t, 7> fresh = {1000, 0, 20000, 0, 1000, 0, 1000};
    const auto c = controller::composeCalibration(fresh, broken);
    EXPECT_EQ(c.result, (std::array<std::int32_t, 7>{1000, 0, 20000, 0, 1000, 0, 1000}));
    // The factors of the old calibration are handed out too, so a division by the zero divisor
    // would show here as infinity or NaN.
    for (float f : c.oldFactors) EXPECT_TRUE(std::isfinite(f));
}

namespace {

// The same steps in extended precision, as the x87 unit of a 32-bit build
// would keep them without SSE arithmetic: the product is not rounded to
// single precision before the division, and no step rounds before the
// truncation.
std::array<std::int32_t, 7> extendedCoefficients(const controller::AffineSolution& s, int w,
                                                 int h) {
    // Integer quotients, cut before they multiply: for 1280 x 1024 they are 0, 1, 12 and 15.
    const std::int64_t qHW = h / w, qWH = w / h, sX = 16383 / w, sY = 16383 / h;
    // A large D scales all seven values down by ten, which keeps their ratios: D = 937551 in the
    // first case below becomes the divisor 93755.
    const long double n = s.D > 1000 ? 10 : 1;
    auto scaled = [n](std::int64_t p) { return static_cast<std::int32_t>(p / n); };
    return {scaled(s.Nxa), scaled(s.Nxb * qHW), scaled(s.Nxc * sX), scaled(s.Nya * qWH),
            scaled(s.Nyb), scaled(s.Nyc * sY),  scaled(s.D)};
}

// k is the new map and o the current one, as in composeCalibration(). Both divisors must be
// nonzero, since this has no identity fallback.
std::array<std::int32_t, 7> extendedComposition(const std::array<std::int32_t, 7>& k,
                                                const std::array<std::int32_t, 7>& o) {
    long double fo[6], fk[6];
    for (int i = 0; i < 6; ++i) {
        fo[i] = static_cast<long double>(o[i]) / o[6];
        fk[i] = static_cast<long double>(k[i]) / k[6];
    }
    // The product of two affine maps, new after old: the old offsets pass through the new factors
    // before the new offset is added.
    const long double r[6] = {fk[0] * fo[0] + fk[1] * fo[3],
                              fk[0] * fo[1] + fk[1] * fo[4],
                              fk[0] * fo[2] + fk[1] * fo[5] + fk[2],
                              fk[3] * fo[0] + fk[4] * fo[3],
                              fk[3] * fo[1] + fk[4] * fo[4],
                              fk[3] * fo[2] + fk[4] * fo[5] + fk[5]};
    std::array<std::int32_t, 7> out{};
    // The cast truncates, so a value a hair under a whole thousandth loses one. In the first case
    // 27640474 / 93755 is just below 294.816 and gives 294815 here, while single precision rounds
    // it up to 294816.
    for (int i = 0; i < 6; ++i) out[i] = static_cast<std::int32_t>(r[i] * 1000);
    out[6] = 1000;
    return out;
}

}  // namespace

TEST(AffineSolve, CalibrationRoundsInSinglePrecisionAtEveryStep) {
    // Every build must store the same calibration for the same touches, so
    // each product and quotient rounds to single precision where it is
    // formed. The cases were picked where extended-precision intermediates
    // give other coefficients (k2, k5) and a result off by one; the test
    // recomputes that answer so a case that stopped telling them apart shows.
    struct Case {
        int w, h;
        std::array<Point, 3> measured;
        std::array<std::int32_t, 7> current, k, result;
    };
    // The first case composes with the identity, so its differences come from the quotients alone;
    // the second has cross terms and offsets in the current calibration, so the products and sums
    // count too.
    const Case cases[] = {
        {1280, 1024, {Point{110, 89}, Point{1189, 99}, Point{120, 958}},
         {1, 0, 0, 0, 1, 0, 1},
         {88985, 0, 27640474, -820, 88478, 26680172, 93755},
         {949, 0, 294816, -8, 943, 284573, 1000}},
        {1920, 1080, {Point{219, 141}, Point{1762, 128}, Point{164, 1000}},
         {1012, -3, -4521, 2, 987, 3120, 1000},
         {131942, 0, -37215128, 1123, 133315, -71046392, 132472},
         {1007, -2, -285431, 10, 993, -533211, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto s = controller::solveAffine(c.measured, calibrationTargets(c.w, c.h));
        ASSERT_TRUE(s.valid());
        const auto k = controller::deviceCoefficientsFrom(s, c.w, c.h);
        EXPECT_EQ(k, c.k);
        EXPECT_NE(extendedCoefficients(s, c.w, c.h), c.k);
        // Starts from the expected k, not the computed one, so a failure in the first step does
        // not spread to this one.
        const auto composed = controller::composeCalibration(c.k, c.current);
        EXPECT_EQ(composed.result, c.result);
        EXPECT_NE(extendedComposition(c.k, c.current), c.result);
    }
}

TEST(BoardGeometry, TouchAreaInDeviceUnits) {
    // The corners come in reverse order and are sorted into left, top, right, bottom.
    const auto r = controller::normalizedRect(Point{500, 400}, Point{100, 100});
    EXPECT_EQ(r, (platform::Rect{100, 100, 500, 400}));
    // Multiplied before dividing, then truncated: 100 * 16383 / 1000 = 1638.3 gives 1638. The
    // calibration's integer scale, 16383 / 1000 = 16, would give 1600.
    EXPECT_EQ(controller::touchAreaFromRect(r, 1000, 800),
              (std::array<std::uint16_t, 4>{1638, 2047, 8191, 8191}));
}

// Steps of 100 go down from the centre until one lands at or below zero, which is still listed;
// the second run starts one step above that and stops short of the size. So 640 ends its first run
// at -80 and restarts at 20, passing the centre again.
TEST(BoardGeometry, GridLinesRunFromTheCentreOutwards) {
    EXPECT_EQ(controller::gridLinePositions(640),
              (std::vector<int>{320, 220, 120, 20, -80, 20, 120, 220, 320, 420, 520, 620}));
    EXPECT_EQ(controller::gridLinePositions(200), (std::vector<int>{100, 0, 100}));
}

TEST(BoardGeometry, SmallBoardsGetAThickerGrid) {
    struct Case {
        int w, h, pen;
    };
    // Both sides must be small: 800 x 480 fails by width, 640 x 501 by height, and a height of
    // exactly 500 still counts as small.
    for (const Case c : {Case{640, 480, 2}, Case{800, 480, 1}, Case{640, 501, 1}, Case{700, 500, 2}})
        EXPECT_EQ(controller::gridPenWidth(c.w, c.h), c.pen) << c.w << "x" << c.h;
}

TEST(OsVersionInfo, CodesAndNames) {
    struct Case {
        platform::OsVersion v;
        int code;
        const char* name;
    };
    // A false first field gives -1 whatever the numbers say. Codes 0 and 9 share the not-found
    // name with -1, so code and name are checked apart: 6.3 and 10.2 give 9, but 10.0 gives 0.
    const Case cases[] = {
        {{false, 2, 10, 0}, -1, "Not Find OS Version"},
        {{true, 1, 4, 0}, 1, "Windows 95"},
        {{true, 1, 4, 10}, 2, "Windows 98"},
        {{true, 1, 4, 90}, 3, "Windows ME"},
        {{true, 1, 4, 20}, 0, "Not Find OS Version"},
        {{true, 2, 4, 0}, 4, "Windows NT"},
        {{true, 2, 5, 0}, 5, "Windows 2000"},
        {{true, 2, 5, 1}, 6, "Windows XP"},
        {{true, 2, 5, 2}, 0, "Not Find OS Version"},
        {{true, 2, 6, 0}, 7, "Windows visita"},
        {{true, 2, 6, 1}, 8, "Windows 7"},
        {{true, 2, 6, 3}, 9, "Not Find OS Version"},
        {{true, 2, 10, 0}, 0, "Not Find OS Version"},
        {{true, 2, 10, 2}, 9, "Not Find OS Version"},
        {{true, 3, 6, 1}, 0, "Not Find OS Version"},
    };
    for (const Case& c : cases) {
        const int code = controller::osVersionCode(c.v);
        EXPECT_EQ(code, c.code) << c.v.platformId << " " << c.v.major << "." << c.v.minor;
        EXPECT_EQ(controller::osVersionName(code), c.name);
    }
}
