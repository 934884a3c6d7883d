#pragma once
// Where the board puts things: calibration targets, grid lines, the touch
// area in device units. Pure functions of the client size.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Canvas.h"

namespace controller {

// Target i (0..2) on a width x height board: near the top-left, top-right and
// bottom-left corners, a tenth of the size in.
platform::Point calibrationTarget(int index, int width, int height);
std::array<platform::Point, 3> calibrationTargets(int width, int height);

// Positions of grid lines along an axis of the given extent, in drawing
// order: from the centre leftwards (or upwards) in steps of 100 while above
// 0, then from where that stopped rightwards while below the extent. The
// centre line therefore appears twice; drawing it twice is harmless.
std::vector<int> gridLinePositions(int extent);

// Small boards get a thicker grid so it stays visible.
int gridPenWidth(int width, int height);

// Left <= right, top <= bottom.
platform::Rect normalizedRect(platform::Point a, platform::Point b);

// A client rectangle in device units (0..16383), integer arithmetic.
std::array<std::uint16_t, 4> touchAreaFromRect(const platform::Rect& r, int width, int height);

}  // namespace controller
