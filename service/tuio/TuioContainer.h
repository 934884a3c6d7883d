#pragma once
// A tracked TUIO entity: a point with a session id, speeds and a motion state.
// Speeds are derived from the previous position each time a new one is taken.

#include <cstdint>

#include "service/tuio/TuioPoint.h"

namespace TUIO {

class TuioContainer : public TuioPoint {
public:
    enum State : std::int32_t {
        Added = 0,
        Accelerating = 1,
        Decelerating = 2,
        Stopped = 3,
        Removed = 4,
    };

    // A new entity at (x, y) and time t, at rest, in state Added.
    TuioContainer(std::int32_t sessionId, float x, float y, TouchTime t);
    ~TuioContainer() override = default;

    // Takes position (x, y) at time t and derives the speeds from the move
    // since the previous position. A time step that is not positive (a clock
    // that jumped back) gives speeds and acceleration of 0 rather than
    // infinities.
    virtual void update(float x, float y, TouchTime t);
    // An update to the current position: speeds become 0.
    virtual void stop(TouchTime t);
    virtual void markRemoved(TouchTime t);
    virtual std::int32_t sessionId() const { return sessionId_; }
    virtual float xSpeed() const { return xSpeed_; }
    virtual float ySpeed() const { return ySpeed_; }
    virtual float motionAccel() const { return motionAccel_; }
    // True while accelerating or decelerating.
    virtual bool isMoving() const { return state_ == Accelerating || state_ == Decelerating; }

    float motionSpeed() const { return motionSpeed_; }
    State state() const { return state_; }

private:
    std::int32_t sessionId_;
    float xSpeed_ = 0.0f;
    float ySpeed_ = 0.0f;
    float motionSpeed_ = 0.0f;
    float motionAccel_ = 0.0f;
    TuioPoint previous_;
    State state_ = Added;
};

}  // namespace TUIO
