#include "service/tuio/TuioContainer.h"

#include <cmath>

namespace TUIO {

TuioContainer::TuioContainer(std::int32_t sessionId, float x, float y, TouchTime t)
    : TuioPoint(x, y, t), sessionId_(sessionId), previous_(x, y, t) {}

void TuioContainer::update(float x, float y, TouchTime t) {
    const TuioPoint last = previous_;
    const float lastMotionSpeed = motionSpeed_;

    x_ = x;
    y_ = y;
    time_ = t;

    const float dt = (t - last.time()).totalSeconds();
    const float dx = x - last.x();
    const float dy = y - last.y();
    if (dt > 0.0f) {
        xSpeed_ = dx / dt;
        ySpeed_ = dy / dt;
        motionSpeed_ = std::sqrt(dx * dx + dy * dy) / dt;
        motionAccel_ = (motionSpeed_ - lastMotionSpeed) / dt;
    } else {
        xSpeed_ = ySpeed_ = motionSpeed_ = motionAccel_ = 0.0f;
    }

    previous_ = TuioPoint(x, y, t);

    if (motionAccel_ > 0.0f)
        state_ = Accelerating;
    else if (motionAccel_ < 0.0f)
        state_ = Decelerating;
    else
        state_ = Stopped;
}

void TuioContainer::stop(TouchTime t) { update(x_, y_, t); }

void TuioContainer::markRemoved(TouchTime t) {
    time_ = t;
    state_ = Removed;
}

}  // namespace TUIO
