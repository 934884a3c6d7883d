#pragma once
// A tracked TUIO entity: a point with a session id, speeds and a motion state.
// Speeds are derived from the previous position each time a new one is taken.

#include <cmath>
#include <cstdint>
#include <cstring>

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
    // update() with the step already known: `seconds` must be
    // (t - time()).totalSeconds(). For a caller that updates many
    // entities from one earlier time to one new time; inline, because such
    // a caller does it for every touch of every frame.
    void update(float x, float y, TouchTime t, float seconds) {
        const float dx = x - x_;
        const float dy = y - y_;
        x_ = x;
        y_ = y;
        time_ = t;
        if (!(seconds > 0.0f)) return holdStill();
        const float lastMotionSpeed = motion_.speed;
        motion_.xSpeed = dx / seconds;
        motion_.ySpeed = dy / seconds;
        motion_.speed = std::sqrt(dx * dx + dy * dy) / seconds;
        motion_.accel = (motion_.speed - lastMotionSpeed) / seconds;
        state_ = stateOf(motion_.accel);
    }
    // An update to the current position: speeds become 0.
    virtual void stop(TouchTime t);
    // stop() with the step known, as for update().
    void stop(TouchTime t, float seconds) { update(x_, y_, t, seconds); }
    // The last change: a removed entity takes no more positions.
    virtual void markRemoved(TouchTime t);
    virtual std::int32_t sessionId() const { return sessionId_; }
    virtual float xSpeed() const { return motion_.xSpeed; }
    virtual float ySpeed() const { return motion_.ySpeed; }
    virtual float motionAccel() const { return motion_.accel; }
    // True while accelerating or decelerating.
    virtual bool isMoving() const { return state_ == Accelerating || state_ == Decelerating; }

    float motionSpeed() const { return motion_.speed; }
    State state() const { return state_; }

    // Speeds and acceleration of the last step, for the encoders that send
    // them all for every entity of a frame.
    struct Motion {
        float xSpeed = 0.0f;
        float ySpeed = 0.0f;
        float speed = 0.0f;
        float accel = 0.0f;
    };
    const Motion& motion() const { return motion_; }

private:
    // A step that is not positive.
    void holdStill();
    // Accelerating, decelerating or (zero or not a number) stopped, from the
    // bits of the acceleration rather than by comparing it: its sign flips
    // from frame to frame with the rounding of the positions, and a
    // mispredicted branch there throws away the work on the next entities
    // that ran beside this one.
    static State stateOf(float motionAccel) {
        std::uint32_t bits;
        std::memcpy(&bits, &motionAccel, sizeof bits);
        const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
        const std::uint32_t nonZeroNumber = magnitude - 1u < 0x7F800000u ? 1u : 0u;  // infinities count
        const std::uint32_t negative = bits >> 31;
        static_assert(Stopped - 2 == Accelerating && Stopped - 1 == Decelerating, "state order");
        return static_cast<State>(Stopped - static_cast<std::int32_t>(nonZeroNumber * (2u - negative)));
    }

    std::int32_t sessionId_;
    Motion motion_;
    State state_ = Added;
};

}  // namespace TUIO
