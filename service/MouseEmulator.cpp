#include "service/MouseEmulator.h"

#include <cstdio>
#include <cstdlib>


namespace vexitra {

void MouseEmulator::onMouseEvent(int type, int x, int y) noexcept {
    if (touchInputActive_.load()) return;
    try {
        std::lock_guard<std::mutex> lock(callbackLock_);
        switch (type) {
        case kLeftUp:
            injector_.setCursorPos(x, y);
            injector_.leftUp();
            buttonDown_ = false;
            break;
        case kLeftDown: {
            // The distance in 64 bits: the library may report any int, and
            // presses at opposite ends of the range are far apart, not close.
            const std::int64_t distance =
                std::llabs(std::int64_t{x} - lastPressX_) + std::llabs(std::int64_t{y} - lastPressY_);
            const bool snaps = ticksSincePress_.load() == 0 && snapArmed_ && distance < kSnapDistance;
            if (snaps) {
                x = lastPressX_;
                y = lastPressY_;
            }
            snapArmed_ = !snaps;
            ticksSincePress_.store(0);
            lastPressX_ = x;
            lastPressY_ = y;
            injector_.setCursorPos(x, y);
            injector_.leftDown();
            buttonDown_ = true;
            break;
        }
        case kMove:
            injector_.setCursorPos(x, y);
            injector_.moveZero();
            break;
        default:
            break;
        }
    } catch (...) {
        // Nothing may escape into the library's thread.
    }
}

void MouseEmulator::tick() {
    // A compare-and-exchange, so that a press's reset to 0 between the load
    // and the store is never overwritten by a stale raised value.
    std::int32_t ticks = ticksSincePress_.load();
    while (ticks < kTickLimit && !ticksSincePress_.compare_exchange_weak(ticks, ticks + 1)) {
    }
}

void MouseEmulator::runTicks(unsigned periodMs) {
    for (;;) {
        const std::uint32_t ticket = tickBell_.ticket();
        if (stopTicks_.load()) return;
        tick();
        tickBell_.waitPastFor(ticket, periodMs);
    }
}

void MouseEmulator::stopTicks() {
    stopTicks_.store(true);
    tickBell_.ring();
}

bool MouseEmulator::releaseHeldButton(const char* why) {
    std::lock_guard<std::mutex> lock(callbackLock_);
    if (!buttonDown_) return false;
    injector_.leftUp();
    buttonDown_ = false;
    std::printf("[Service] left mouse button released: %s\n", why);
    std::fflush(stdout);
    return true;
}

bool MouseEmulator::buttonHeld() const {
    std::lock_guard<std::mutex> lock(callbackLock_);
    return buttonDown_;
}

}  // namespace vexitra
