/*
 * Derives the board's layout from its client size and converts a rectangle to device units, all in
 * truncating integer arithmetic.
 */
#include "controller/BoardGeometry.h"

#include <algorithm>

namespace controller {

platform::Point calibrationTarget(int index, int width, int height) {
    switch (index) {
        // The far margin subtracts the same truncated tenth, so both margins match: a width of
        // 1366 gives x = 136 and x = 1230.
        case 0: return {width / 10, height / 10};
        case 1: return {width - width / 10, height / 10};
        default: return {width / 10, height - height / 10};
    }
}

std::array<platform::Point, 3> calibrationTargets(int width, int height) {
    return {calibrationTarget(0, width, height), calibrationTarget(1, width, height),
            calibrationTarget(2, width, height)};
}

std::vector<int> gridLinePositions(int extent) {
    std::vector<int> positions;
    int p = extent / 2;
    for (; p > 0; p -= 100) positions.push_back(p);
    // For an extent of 250 the first loop gives 125 and 25 and leaves p at -75, so this one gives
    // -75, 25, 125 and 225.
    for (; p < extent; p += 100) positions.push_back(p);
    return positions;
}

int gridPenWidth(int width, int height) { return (width > 700 || height > 500) ? 1 : 2; }

platform::Rect normalizedRect(platform::Point a, platform::Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

std::array<std::uint16_t, 4> touchAreaFromRect(const platform::Rect& r, int width, int height) {
    auto scale = [](int v, int extent) {
        // The 64-bit product cannot overflow before the division; 960 of 1920 gives 8191. A zero
        // extent gives 0 instead of dividing by it.
        return extent > 0 ? static_cast<std::uint16_t>(static_cast<std::int64_t>(v) * 16383 / extent)
                          : std::uint16_t{0};
    };
    return {scale(r.left, width), scale(r.top, height), scale(r.right, width),
            scale(r.bottom, height)};
}

}  // namespace controller
