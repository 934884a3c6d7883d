/*
 * Turns a normalised touch position into a desktop pixel and a contact rectangle. map() clamps the
 * input to 0..1, spreads it over the display, applies the calibration and clamps again, so that a
 * calibration cannot push a touch off its display. contactArea() takes the pixel map() gave. Both
 * work in a wider type than the stored fields, so that sums of origin and size do not overflow.
 */
#include "service/touchinput/DisplayMapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexitra::touchinput {

namespace {

// Nearest whole pixel within [low, high]; value is finite.
std::int32_t clampToPixel(double value, double low, double high) {
    const double clamped = std::min(std::max(value, low), high);
    return static_cast<std::int32_t>(std::lround(clamped));
}

}  // namespace

DisplayMapping::DisplayMapping(std::int32_t originX, std::int32_t originY, std::int32_t width,
                               std::int32_t height, const Calibration& calibration)
    : originX_(originX),
      originY_(originY),
      width_(width),
      height_(height),
      calibration_(calibration) {}

DisplayMapping DisplayMapping::fromHostConfig(const HostConfig& config) {
    Calibration calibration;
    for (std::size_t i = 0; i < calibration.size(); ++i) calibration[i] = config.DisplayCalibration[i];
    return DisplayMapping(config.OriginX, config.OriginY, config.ResolutionX, config.ResolutionY,
                          calibration);
}

// By bytes, a calibration holding a NaN still equals its own copy, while 0.0 and -0.0 count as
// different.
bool DisplayMapping::sameAs(const DisplayMapping& other) const {
    return originX_ == other.originX_ && originY_ == other.originY_ && width_ == other.width_ &&
           height_ == other.height_ &&
           std::memcmp(calibration_.data(), other.calibration_.data(), sizeof calibration_) == 0;
}

// The right and bottom edges are exclusive: origin 1920 with width 1920 still fits a desktop whose
// right is 3840.
bool DisplayMapping::liesWithin(const platform::DesktopRect& desktop) const {
    return hasArea() && originX_ >= desktop.left && originY_ >= desktop.top &&
           std::int64_t{originX_} + width_ <= desktop.right && std::int64_t{originY_} + height_ <= desktop.bottom;
}

bool DisplayMapping::map(float x, float y, PixelPoint& out) const {
    // Infinities pass this test and are clamped to an edge below.
    if (!hasArea() || std::isnan(x) || std::isnan(y)) return false;
    // In double: desktop coordinates up to 65535 and float coefficients keep
    // their precision, and nothing here can overflow.
    const double nx = std::min(std::max(double(x), 0.0), 1.0);
    const double ny = std::min(std::max(double(y), 0.0), 1.0);
    // With origin 1920 and width 1920, x = 0.5 gives 2880 and x = 1 gives 3840, which the last
    // clamp brings to 3839.
    const double px = originX_ + nx * width_;
    const double py = originY_ + ny * height_;
    const Calibration& k = calibration_;
    // The calibration takes desktop pixels, origin included, not positions relative to the
    // display.
    const double cx = double(k[0]) * px + double(k[1]) * py + double(k[2]);
    const double cy = double(k[3]) * px + double(k[4]) * py + double(k[5]);
    // Has to come before the rounding, which has no defined result for a NaN. out is written only
    // once both axes have passed.
    if (!std::isfinite(cx) || !std::isfinite(cy)) return false;
    // The last pixel is origin + size - 1: a touch on the far edge lands on
    // the display, not on its neighbour.
    out.x = clampToPixel(cx, originX_, double(originX_) + width_ - 1);
    out.y = clampToPixel(cy, originY_, double(originY_) + height_ - 1);
    return true;
}

void DisplayMapping::contactArea(const PixelPoint& p, std::int32_t& left, std::int32_t& top,
                                 std::int32_t& right, std::int32_t& bottom) const {
    const auto cut = [](std::int64_t value, std::int64_t low, std::int64_t high) {
        return static_cast<std::int32_t>(std::min(std::max(value, low), high));
    };
    // A negative size counts as zero, so the low bound of a cut never exceeds the high one.
    const std::int64_t endX = std::int64_t{originX_} + std::max(width_, 0);
    const std::int64_t endY = std::int64_t{originY_} + std::max(height_, 0);
    left = cut(std::int64_t{p.x} - kContactHalfSide, originX_, endX);
    top = cut(std::int64_t{p.y} - kContactHalfSide, originY_, endY);
    // The right and bottom edges are exclusive, hence the 1: p.x = 100 covers 98 to 103, five
    // pixels, and fewer at the display's edge.
    right = cut(std::int64_t{p.x} + kContactHalfSide + 1, originX_, endX);
    bottom = cut(std::int64_t{p.y} + kContactHalfSide + 1, originY_, endY);
}

}  // namespace vexitra::touchinput
