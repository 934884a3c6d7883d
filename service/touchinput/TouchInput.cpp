#include "service/touchinput/TouchInput.h"

#include <algorithm>
#include <cstdio>

namespace vexitra::touchinput {

bool TouchInput::start() {
    if (!injector_.initialize(TouchContacts::kMaxContacts)) return false;
    desktopKnown_ = injector_.desktop(desktop_);
    if (desktopKnown_) contacts_.setDesktop(desktop_);
    return true;
}

void TouchInput::tellIfLeftOut(std::int32_t frameKey, const DisplayMapping& mapping) const {
    if (!mapping.hasArea()) {
        std::printf("[Service] touch input: the display of TUIO port %d is %d x %d pixels, its touches are left out\n",
                    frameKey, mapping.width(), mapping.height());
    } else if (desktopKnown_ && !mapping.liesWithin(desktop_)) {
        std::printf("[Service] touch input: the display of TUIO port %d, %d x %d pixels at (%d, %d), is not on the "
                    "desktop (%d, %d) - (%d, %d), its touches are left out\n",
                    frameKey, mapping.width(), mapping.height(), mapping.originX(), mapping.originY(),
                    desktop_.left, desktop_.top, desktop_.right, desktop_.bottom);
    } else {
        return;
    }
    std::fflush(stdout);
}

void TouchInput::addFrame(std::int32_t frameKey, const HostConfig& config, std::uint64_t nowMs) {
    followDesktop();
    const DisplayMapping mapping = DisplayMapping::fromHostConfig(config);
    const DisplayMapping* before = contacts_.display(frameKey);
    if (before != nullptr && before->sameAs(mapping)) return;
    // Its contacts were placed on the old display: they end there.
    if (before != nullptr) contacts_.cancelFrame(frameKey);
    contacts_.setDisplay(frameKey, mapping);
    tellIfLeftOut(frameKey, mapping);
    if (contacts_.anyToInject()) inject(nowMs);
}

void TouchInput::removeFrame(std::int32_t frameKey, std::uint64_t nowMs) {
    if (contacts_.display(frameKey) == nullptr) return;
    contacts_.removeFrame(frameKey);
    if (contacts_.anyToInject()) inject(nowMs);
}

void TouchInput::cancelAllContacts(std::uint64_t nowMs) {
    contacts_.cancelAll();
    if (contacts_.anyToInject()) inject(nowMs);
}

// The desktop is read where a frame goes out anyway (a few system metrics):
// the service's only window is message-only and hears of no display change.
void TouchInput::followDesktop() {
    platform::DesktopRect now;
    if (!injector_.desktop(now) || (desktopKnown_ && now == desktop_)) return;
    const bool changed = desktopKnown_;
    desktopKnown_ = true;
    desktop_ = now;
    contacts_.setDesktop(now);
    if (!changed) return;
    // Windows cancels every contact itself when the display changes; a
    // cancel of ours would name pointers it no longer has, and be refused.
    contacts_.cancelledBySystem();
    for (const auto& entry : contacts_.displays()) tellIfLeftOut(entry.first, entry.second);
}

void TouchInput::onTouchEvent(const TouchEvent& event) {
    switch (event.eventType) {
    case kTouchDown:
        contacts_.touchDown(event.endpointKey, event.touchId, event.x, event.y);
        break;
    case kTouchMove:
        contacts_.touchMove(event.endpointKey, event.touchId, event.x, event.y);
        break;
    case kTouchUp:
        contacts_.touchUp(event.endpointKey, event.touchId);
        break;
    default:
        break;
    }
}

void TouchInput::onFrameCommitted(std::int32_t frameKey, std::uint64_t nowMs) {
    // A frame that takes no touches has nothing in the book; its commits must
    // not re-send the other frames' contacts at its own pace.
    if (!contacts_.takesTouches(frameKey)) return;
    inject(nowMs);
    reportLeftOut(nowMs);
}

std::uint32_t TouchInput::serviceContacts(std::uint64_t nowMs) {
    if (!contacts_.anyToInject()) return kNothingDue;
    const std::uint64_t period = busy_ ? kBusyRetryMs : kRefreshMs;
    if (nowMs < lastFrameMs_ || nowMs - lastFrameMs_ >= period) {
        inject(nowMs);
    }
    if (!contacts_.anyToInject()) return kNothingDue;
    const std::uint64_t next = lastFrameMs_ + (busy_ ? kBusyRetryMs : kRefreshMs);
    return next > nowMs ? static_cast<std::uint32_t>(next - nowMs) : 0;
}

void TouchInput::inject(std::uint64_t nowMs) {
    followDesktop();
    const std::vector<platform::TouchContact>& frame = contacts_.nextFrame();
    if (frame.empty()) {
        // Only contacts the system never had went: nothing to tell it.
        contacts_.delivered();
        return;
    }
    const platform::TouchInjector::Result result = injector_.inject(frame.data(), frame.size());
    lastFrameMs_ = nowMs;
    busy_ = result == platform::TouchInjector::Result::Busy;
    switch (result) {
    case platform::TouchInjector::Result::Injected:
        contacts_.delivered();
        return;
    case platform::TouchInjector::Result::Busy:
        break;
    case platform::TouchInjector::Result::Refused:
        contacts_.refused();
        break;
    }
    reportFailure(nowMs);
}

void TouchInput::reportFailure(std::uint64_t nowMs) {
    if (failureReported_ && nowMs - lastFailureReportMs_ < kReportEveryMs) return;
    std::printf("[Service] touch injection failed (%s): %s\n", injector_.lastError().c_str(),
                busy_ ? "the same frame goes again" : "the contacts still held come down again when it works");
    std::fflush(stdout);
    failureReported_ = true;
    lastFailureReportMs_ = nowMs;
}

// A hand of more than 256 fingers is no hand: a line a second says how many
// were left out without flooding the console while it lasts.
void TouchInput::reportLeftOut(std::uint64_t nowMs) {
    const std::uint64_t leftOut = contacts_.leftOutCount();
    if (leftOut == reportedLeftOut_) return;
    if (leftOutReported_ && nowMs - lastLeftOutReportMs_ < kReportEveryMs) return;
    std::printf("[Service] touch contacts left out, more than %u at once: %llu\n",
                static_cast<unsigned>(TouchContacts::kMaxContacts),
                static_cast<unsigned long long>(leftOut));
    std::fflush(stdout);
    reportedLeftOut_ = leftOut;
    lastLeftOutReportMs_ = nowMs;
    leftOutReported_ = true;
}

}  // namespace vexitra::touchinput
