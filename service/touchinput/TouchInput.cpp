#include "service/touchinput/TouchInput.h"

#include <algorithm>
#include <cstdio>

namespace vexitra::touchinput {

bool TouchInput::start() { return injector_.initialize(TouchContacts::kMaxContacts); }

void TouchInput::addFrame(std::int32_t frameKey, const HostConfig& config) {
    const DisplayMapping mapping = DisplayMapping::fromHostConfig(config);
    const DisplayMapping* before = contacts_.display(frameKey);
    const bool told = before != nullptr && before->sameAs(mapping);
    contacts_.setDisplay(frameKey, mapping);
    if (!told && !mapping.hasArea()) {
        std::printf("[Service] touch input: the display of TUIO port %d is %d x %d pixels, its touches are left out\n",
                    frameKey, mapping.width(), mapping.height());
        std::fflush(stdout);
    }
}

void TouchInput::onTouchEvent(const TouchEvent& event, std::uint64_t nowMs) {
    switch (event.eventType) {
    case kTouchDown:
        contacts_.touchDown(event.endpointKey, event.touchId, event.x, event.y, nowMs);
        break;
    case kTouchMove:
        contacts_.touchMove(event.endpointKey, event.touchId, event.x, event.y, nowMs);
        break;
    case kTouchUp:
        contacts_.touchUp(event.endpointKey, event.touchId);
        break;
    default:
        break;
    }
}

void TouchInput::onFrameCommitted(std::int32_t frameKey, std::uint64_t nowMs) {
    // A frame without a display has nothing in the book; its commits must
    // not re-send the other frames' contacts at its own pace.
    const DisplayMapping* display = contacts_.display(frameKey);
    if (display == nullptr || !display->hasArea()) return;
    inject(contacts_.commitFrame(nowMs));
    reportLeftOut(nowMs);
}

std::uint32_t TouchInput::serviceLostLifts(std::uint64_t nowMs) {
    inject(contacts_.liftLost(nowMs));
    reportLeftOut(nowMs);
    std::uint64_t ms = 0;
    if (!contacts_.nextLossIn(nowMs, ms)) return kNothingDue;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, TouchContacts::kLostLiftMs));
}

void TouchInput::cancelAllContacts(std::uint64_t nowMs) {
    // Every contact counts as lost once a whole loss period has passed.
    inject(contacts_.liftLost(nowMs + TouchContacts::kLostLiftMs));
}

void TouchInput::inject(const std::vector<platform::TouchContact>& frame) {
    if (frame.empty()) return;
    if (injector_.inject(frame.data(), frame.size())) {
        failing_ = false;
        return;
    }
    contacts_.injectionFailed();
    if (failing_) return;
    failing_ = true;
    std::printf("[Service] touch injection failed (%s): the contacts come down again when it works\n",
                injector_.lastError().c_str());
    std::fflush(stdout);
}

// A hand of more than 256 fingers is no hand: a line a second says how many
// were left out without flooding the console while it lasts.
void TouchInput::reportLeftOut(std::uint64_t nowMs) {
    const std::uint64_t leftOut = contacts_.leftOutCount();
    if (leftOut == reportedLeftOut_) return;
    if (leftOutReported_ && nowMs - lastLeftOutReportMs_ < 1000) return;
    std::printf("[Service] touch contacts left out, more than %u at once: %llu\n",
                static_cast<unsigned>(TouchContacts::kMaxContacts),
                static_cast<unsigned long long>(leftOut));
    std::fflush(stdout);
    reportedLeftOut_ = leftOut;
    lastLeftOutReportMs_ = nowMs;
    leftOutReported_ = true;
}

}  // namespace vexitra::touchinput
