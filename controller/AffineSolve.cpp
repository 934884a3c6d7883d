#include "controller/AffineSolve.h"

#include <cstdint>

namespace controller {

namespace {

// The historical arithmetic is 32-bit and wraps. Unsigned 32-bit arithmetic
// gives those very bits for any points, without signed overflow.
using Wrapping = std::uint32_t;
Wrapping w(std::int32_t v) { return static_cast<Wrapping>(v); }
std::int32_t signedOf(Wrapping v) { return static_cast<std::int32_t>(v); }

// What the x86 conversion instruction gives: truncation toward zero, and
// 0x80000000 for NaN or a value outside the int32 range (a cast would be
// undefined there).
std::int32_t truncToInt(float v) {
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

}  // namespace

AffineSolution solveAffine(const std::array<platform::Point, 3>& m,
                           const std::array<platform::Point, 3>& t) {
    const Wrapping m0x = w(m[0].x), m0y = w(m[0].y), m1x = w(m[1].x), m1y = w(m[1].y),
                   m2x = w(m[2].x), m2y = w(m[2].y);
    const Wrapping t0x = w(t[0].x), t0y = w(t[0].y), t1x = w(t[1].x), t1y = w(t[1].y),
                   t2x = w(t[2].x), t2y = w(t[2].y);
    AffineSolution s;
    s.D = signedOf((m0x - m2x) * (m1y - m2y) - (m1x - m2x) * (m0y - m2y));
    s.Nxa = signedOf((t0x - t2x) * (m1y - m2y) - (t1x - t2x) * (m0y - m2y));
    s.Nxb = signedOf((m0x - m2x) * (t1x - t2x) - (m1x - m2x) * (t0x - t2x));
    s.Nxc = signedOf((m0x * t2x - m2x * t0x) * m1y + (m1x * t0x - m0x * t1x) * m2y +
                     (m2x * t1x - m1x * t2x) * m0y);
    s.Nya = signedOf((t0y - t2y) * (m1y - m2y) - (t1y - t2y) * (m0y - m2y));
    s.Nyb = signedOf((m0x - m2x) * (t1y - t2y) - (m1x - m2x) * (t0y - t2y));
    s.Nyc = signedOf((m0x * t2y - m2x * t0y) * m1y + (m1x * t0y - m0x * t1y) * m2y +
                     (m2x * t1y - m1x * t2y) * m0y);
    return s;
}

std::array<float, 6> displayCalibrationFrom(const AffineSolution& s) {
    const float d = static_cast<float>(s.D);
    return {static_cast<float>(s.Nxa) / d, static_cast<float>(s.Nxb) / d,
            static_cast<float>(s.Nxc) / d, static_cast<float>(s.Nya) / d,
            static_cast<float>(s.Nyb) / d, static_cast<float>(s.Nyc) / d};
}

std::array<std::int32_t, 7> deviceCoefficientsFrom(const AffineSolution& s, int width,
                                                   int height) {
    // Integer ratios on purpose: the frame's own tools scale this way, and a
    // non-square board therefore loses its cross terms (qHW or qWH is 0).
    const std::int64_t qHW = width > 0 ? height / width : 0;
    const std::int64_t qWH = height > 0 ? width / height : 0;
    const std::int64_t sX = width > 0 ? 16383 / width : 0;
    const std::int64_t sY = height > 0 ? 16383 / height : 0;
    const float n = s.D > 1000 ? 10.0f : 1.0f;
    auto scaled = [n](std::int64_t product) {
        return truncToInt(static_cast<float>(product) / n);
    };
    return {scaled(s.Nxa),       scaled(s.Nxb * qHW), scaled(s.Nxc * sX), scaled(s.Nya * qWH),
            scaled(s.Nyb),       scaled(s.Nyc * sY),  scaled(s.D)};
}

ComposedCalibration composeCalibration(const std::array<std::int32_t, 7>& k,
                                       const std::array<std::int32_t, 7>& o) {
    ComposedCalibration out;
    std::array<float, 6> fo{1, 0, 0, 0, 1, 0};
    if (o[6] != 0) {
        for (int i = 0; i < 6; ++i) fo[i] = static_cast<float>(o[i]) / static_cast<float>(o[6]);
    }
    std::array<float, 6> fk{};
    if (k[6] != 0) {
        for (int i = 0; i < 6; ++i) fk[i] = static_cast<float>(k[i]) / static_cast<float>(k[6]);
    }
    std::array<float, 6> r{};
    r[0] = fk[0] * fo[0] + fk[1] * fo[3];
    r[1] = fk[0] * fo[1] + fk[1] * fo[4];
    r[2] = fk[0] * fo[2] + fk[1] * fo[5] + fk[2];
    r[3] = fk[3] * fo[0] + fk[4] * fo[3];
    r[4] = fk[3] * fo[1] + fk[4] * fo[4];
    r[5] = fk[3] * fo[2] + fk[4] * fo[5] + fk[5];
    for (int i = 0; i < 6; ++i) out.result[i] = truncToInt(r[i] * 1000.0f);
    out.result[6] = 1000;
    out.oldFactors = fo;
    out.sumFactors = r;
    return out;
}

}  // namespace controller
