#pragma once
// The arithmetic behind the board's calibration: the affine map that carries
// three measured points onto three target points, its conversion into the
// frame's integer calibration (device units, common divisor) and the
// composition with the calibration the frame already applies.
//
// All functions are pure; the board only feeds them points and stores results.

#include <array>
#include <cstdint>

#include "platform/Canvas.h"

namespace controller {

// Numerators and determinant of the affine map M -> T, in 32-bit integers as
// the frame's firmware tools have always computed them:
//   Tx = (Nxa*Mx + Nxb*My + Nxc) / D,  Ty = (Nya*Mx + Nyb*My + Nyc) / D.
// Intermediate products wrap to 32 bits rather than overflowing.
struct AffineSolution {
    std::int32_t D = 0;
    std::int32_t Nxa = 0, Nxb = 0, Nxc = 0;
    std::int32_t Nya = 0, Nyb = 0, Nyc = 0;
    // False when the measured points lie on one line (D == 0).
    bool valid() const { return D != 0; }
};

AffineSolution solveAffine(const std::array<platform::Point, 3>& measured,
                           const std::array<platform::Point, 3>& targets);

// Display software calibration a..f (single precision) from a valid solution.
std::array<float, 6> displayCalibrationFrom(const AffineSolution& s);

// New device coefficients k0..k6 for a board of width x height pixels: the
// solution is scaled into device units with integer ratios, and reduced by
// ten when the determinant is large so the values fit the frame's range.
std::array<std::int32_t, 7> deviceCoefficientsFrom(const AffineSolution& s, int width,
                                                   int height);

// The frame applies its current calibration `current` before reporting, so
// the new map `fresh` is composed after it. A current divisor of 0 has no
// meaning; it is taken as the identity. The result always has divisor 1000.
struct ComposedCalibration {
    std::array<std::int32_t, 7> result{};
    std::array<float, 6> oldFactors{};   // fo0..fo5, for the trace
    std::array<float, 6> sumFactors{};   // R0..R5, for the trace
};
ComposedCalibration composeCalibration(const std::array<std::int32_t, 7>& fresh,
                                       const std::array<std::int32_t, 7>& current);

}  // namespace controller
