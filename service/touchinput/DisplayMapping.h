#pragma once
// Where a frame's touch lands on the desktop: its normalised position (0..1
// on both axes, as TUIO carries it) spread over the frame's display rectangle,
// then through the display's software calibration, then clamped to the
// rectangle. Every contact of one frame goes through the same mapping.
//
// Rotation is not applied here: the positions the library reports are
// already in the display's orientation (TUIO clients take them as they come,
// and the rectangle is the rotated display as the desktop lays it out).

#include <array>
#include <cstdint>

#include "devicelib/DeviceRecords.h"
#include "platform/TouchInjector.h"

namespace vexitra::touchinput {

struct PixelPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PixelPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const PixelPoint& other) const { return !(*this == other); }
};

class DisplayMapping {
public:
    // a, b, c, d, e, f: (x, y) -> (a·x + b·y + c, d·x + e·y + f) in desktop pixels.
    using Calibration = std::array<float, 6>;
    static constexpr Calibration kIdentity{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};

    DisplayMapping() = default;
    DisplayMapping(std::int32_t originX, std::int32_t originY, std::int32_t width,
                   std::int32_t height, const Calibration& calibration = kIdentity);
    // OriginX, OriginY, ResolutionX, ResolutionY and DisplayCalibration.
    static DisplayMapping fromHostConfig(const HostConfig& config);

    // A display without width or height (or with a negative one) has nowhere
    // to put a touch.
    bool hasArea() const { return width_ > 0 && height_ > 0; }
    // The whole rectangle on the desktop: the system refuses a contact off
    // it, and the refusal ends every contact.
    bool liesWithin(const platform::DesktopRect& desktop) const;

    // The desktop pixel of a normalised position. A coordinate outside 0..1
    // is taken at the nearest edge; false (out untouched) for a coordinate
    // that is not a number, a calibration that gives none, or a display
    // without area.
    bool map(float x, float y, PixelPoint& out) const;

    // The area a contact at p covers: a small square around it, cut to the
    // display (the frame reports no contact size; the system takes the
    // area for hit-testing, so it stays where the touch is).
    void contactArea(const PixelPoint& p, std::int32_t& left, std::int32_t& top, std::int32_t& right,
                     std::int32_t& bottom) const;
    static constexpr std::int32_t kContactHalfSide = 2;

    // Same rectangle and calibration, byte for byte.
    bool sameAs(const DisplayMapping& other) const;

    std::int32_t originX() const { return originX_; }
    std::int32_t originY() const { return originY_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

private:
    std::int32_t originX_ = 0;
    std::int32_t originY_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    Calibration calibration_ = kIdentity;
};

}  // namespace vexitra::touchinput
