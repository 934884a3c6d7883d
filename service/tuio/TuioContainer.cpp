/*
 * Changes a tracked point's motion and state; timed updates and stops both end in the header's
 * inline update.
 */
#include "service/tuio/TuioContainer.h"

namespace TUIO {

TuioContainer::TuioContainer(std::int32_t sessionId, float x, float y, TouchTime t)
    : TuioPoint(x, y, t), sessionId_(sessionId) {}

void TuioContainer::update(float x, float y, TouchTime t) {
    update(x, y, t, (t - time_).totalSeconds());
}

void TuioContainer::holdStill() {
    motion_ = Motion{};
    state_ = Stopped;
}

// From speed 0.5, a 0.1 s step gives acceleration -5, so Decelerating; a second stop gives
// Stopped.
void TuioContainer::stop(TouchTime t) { update(x_, y_, t); }

// Position and last speeds stay as they were.
void TuioContainer::markRemoved(TouchTime t) {
    time_ = t;
    state_ = Removed;
}

}  // namespace TUIO
