#pragma once
// Turns the library's mouse events into injected input, with a press snap: a
// press that comes less than 20 pixels (Manhattan) from the previous one,
// before a tick has passed, lands exactly on the previous press. Snapping
// never chains: the press after a snapped one is taken as reported.
//
// Threading: onMouseEvent() runs on library threads (overlapping calls are
// serialised by a small lock, which releaseHeldButton() takes too); tick()
// runs on the tick thread. Only ticksSincePress is shared between the two,
// and it is atomic.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/Doorbell.h"
#include "platform/InputInjector.h"

namespace vexitra {

class MouseEmulator {
public:
    static constexpr int kSnapDistance = 20;  // presses closer than this snap
    static constexpr std::int32_t kTickLimit = 3;

    enum MouseEventType : int { kLeftUp = 1, kLeftDown = 2, kMove = 3 };

    // The injector must outlive the emulator.
    explicit MouseEmulator(platform::InputInjector& injector) : injector_(injector) {}

    // Library thread. Unknown types are ignored. Never throws.
    void onMouseEvent(int type, int x, int y) noexcept;

    // While the frames' touches reach Windows as touch input, their mouse
    // events are not injected: an application would see every touch twice.
    // Any thread.
    void setTouchInputActive(bool active) { touchInputActive_.store(active); }

    // Raises ticksSincePress by one unless it has reached 3, in one atomic step.
    void tick();
    // The tick thread: tick, then sleep one period, until stopTicks().
    void runTicks(unsigned periodMs);
    // Any thread: runTicks() returns soon (at once when it sleeps).
    void stopTicks();

    // Any thread: when the library's left button is down on the host, lets
    // it go where the cursor is and prints why on the console. The library
    // only ever releases it with an up event, which a frame that has gone
    // (or whose mouse emulation was switched off) never sends. True when
    // there was a button to release.
    bool releaseHeldButton(const char* why);
    bool buttonHeld() const;

    std::int32_t ticksSincePress() const { return ticksSincePress_.load(); }

private:
    platform::InputInjector& injector_;
    mutable std::mutex callbackLock_;
    std::int32_t lastPressX_ = 0;
    std::int32_t lastPressY_ = 0;
    bool snapArmed_ = false;
    bool buttonDown_ = false;
    std::atomic<std::int32_t> ticksSincePress_{0};
    std::atomic<bool> touchInputActive_{false};
    std::atomic<bool> stopTicks_{false};
    platform::Doorbell tickBell_;
};

}  // namespace vexitra
