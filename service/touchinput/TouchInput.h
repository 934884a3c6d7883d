#pragma once
// Windows touch input for the service: the touches of every frame with TUIO
// on become the system's touch contacts, one injected frame per committed
// library frame, beside (not instead of) the TUIO output. The book is kept
// by TouchContacts; this drives the injector with it and tells the console
// what goes wrong:
// - a frame whose display has no area: one line when the frame is added;
// - touches left out beyond the contact limit: a line with the count, at
//   most once a second;
// - the system refusing a frame (the secure desktop, say): one line; every
//   live contact then comes down afresh in the next frame that goes through.
//
// Threading: none; every call comes from the service's main thread.

#include <cstdint>

#include "devicelib/DeviceRecords.h"
#include "platform/TouchInjector.h"
#include "service/TouchEvent.h"
#include "service/touchinput/TouchContacts.h"

namespace vexitra::touchinput {

class TouchInput {
public:
    // Answer of serviceLostLifts() when no contact is live.
    static constexpr std::uint32_t kNothingDue = UINT32_MAX;

    // The injector must outlive this.
    explicit TouchInput(platform::TouchInjector& injector) : injector_(injector) {}
    TouchInput(const TouchInput&) = delete;
    TouchInput& operator=(const TouchInput&) = delete;

    // Initialises the system's touch injection for the full contact limit.
    // False when it is not available here; nothing is printed.
    bool start();

    // A frame with TUIO on, by its endpoint key, with its host configuration.
    void addFrame(std::int32_t frameKey, const HostConfig& config);

    // One event of the library, after the TUIO side has taken it.
    void onTouchEvent(const TouchEvent& event, std::uint64_t nowMs);
    // The frame of that key was committed: one injected frame.
    void onFrameCommitted(std::int32_t frameKey, std::uint64_t nowMs);
    // While no frame comes: lifts the contacts lost by now. Answers the
    // milliseconds until the next one may be lost, kNothingDue without any.
    std::uint32_t serviceLostLifts(std::uint64_t nowMs);
    // The service ends: every live contact comes up in one injected frame.
    void cancelAllContacts(std::uint64_t nowMs);

    const TouchContacts& contacts() const { return contacts_; }

private:
    void inject(const std::vector<platform::TouchContact>& frame);
    void reportLeftOut(std::uint64_t nowMs);

    platform::TouchInjector& injector_;
    TouchContacts contacts_;
    bool failing_ = false;
    std::uint64_t reportedLeftOut_ = 0;
    std::uint64_t lastLeftOutReportMs_ = 0;
    bool leftOutReported_ = false;
};

}  // namespace vexitra::touchinput
