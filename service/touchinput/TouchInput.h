#pragma once
// Windows touch input for the service: the touches of every frame with TUIO
// on become the system's touch contacts, one injected frame per committed
// library frame, beside (not instead of) the TUIO output. The book is kept
// by TouchContacts; this drives the injector with it, keeps held contacts
// alive and tells the console what goes wrong:
// - while any contact is down, every one is sent again (as an update) once
//   kRefreshMs has passed since the last frame, well inside the ~100 ms
//   after which the system cancels a contact that is not refreshed;
// - a frame whose display has no area or does not lie on the desktop: one
//   line when the frame is added or its display changes, and again when the
//   desktop changes;
// - touches left out beyond the contact limit: a line with the count, at
//   most once a second;
// - a frame the system was not ready for is sent again a few milliseconds
//   later, unchanged (ups included);
// - a frame the system refused (the secure desktop, say) ended every
//   contact: a line at most once a second; the contacts still held come
//   down afresh in the next frame, the ones that lifted meanwhile do not.
// A change of the desktop (resolution, rotation, a monitor added or
// removed) is seen by comparing it at each frame, each refresh and each
// reading of the frames; the system has cancelled every contact by then, so
// their touches stay out until they lift.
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
    // Answer of serviceContacts() when no contact is down.
    static constexpr std::uint32_t kNothingDue = UINT32_MAX;
    // Longest time between two frames while a contact is down.
    static constexpr std::uint64_t kRefreshMs = 60;
    // How soon a frame the system was not ready for goes again.
    static constexpr std::uint64_t kBusyRetryMs = 4;
    static constexpr std::uint64_t kReportEveryMs = 1000;

    // The injector must outlive this.
    explicit TouchInput(platform::TouchInjector& injector) : injector_(injector) {}
    TouchInput(const TouchInput&) = delete;
    TouchInput& operator=(const TouchInput&) = delete;

    // Initialises the system's touch injection for the full contact limit.
    // False when it is not available here; nothing is printed.
    bool start();

    // A frame with TUIO on, by its endpoint key, with its host configuration;
    // again at each reading. A display that changed cancels the frame's
    // contacts.
    void addFrame(std::int32_t frameKey, const HostConfig& config, std::uint64_t nowMs);
    // The frame went: its contacts are cancelled and its display forgotten.
    void removeFrame(std::int32_t frameKey, std::uint64_t nowMs);
    // Every contact cancelled, as the service stops.
    void cancelAllContacts(std::uint64_t nowMs);

    // One event of the library, after the TUIO side has taken it.
    void onTouchEvent(const TouchEvent& event);
    // The frame of that key was committed: one injected frame.
    void onFrameCommitted(std::int32_t frameKey, std::uint64_t nowMs);
    // While no frame comes: sends the frame that is due, if one is. Answers
    // the milliseconds until the next one is, kNothingDue while no contact
    // is down.
    std::uint32_t serviceContacts(std::uint64_t nowMs);

    const TouchContacts& contacts() const { return contacts_; }

private:
    void inject(std::uint64_t nowMs);
    void followDesktop();
    void tellIfLeftOut(std::int32_t frameKey, const DisplayMapping& mapping) const;
    void reportLeftOut(std::uint64_t nowMs);
    void reportFailure(std::uint64_t nowMs);

    platform::TouchInjector& injector_;
    TouchContacts contacts_;
    bool desktopKnown_ = false;
    platform::DesktopRect desktop_;
    // When the last frame went to the system (or was refused), and whether
    // the system was not ready for it.
    std::uint64_t lastFrameMs_ = 0;
    bool busy_ = false;
    bool failureReported_ = false;
    std::uint64_t lastFailureReportMs_ = 0;
    std::uint64_t reportedLeftOut_ = 0;
    std::uint64_t lastLeftOutReportMs_ = 0;
    bool leftOutReported_ = false;
};

}  // namespace vexitra::touchinput
