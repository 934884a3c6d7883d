#pragma once
// The service's touch path: enumeration of the TUIO endpoints, the ring from
// the library's callback thread to the main thread, and dispatch of each
// event to its endpoint's publisher.
//
// Threading: onTuioTouch() runs on library threads (any number; callers are
// serialised by a small lock while they look the endpoint up and write the
// ring). offerDevices() may come from any thread. Everything else runs on the
// main thread. The endpoint table becomes visible to onTuioTouch() only once
// enumerateEndpoints() has finished; before that every event is dropped.
//
// The table follows the frames: a device snapshot offered later (see
// service/devices/DeviceWatcher.h) is applied by the main loop, which builds
// the new table aside and makes it visible in one atomic step.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "devicelib/DeviceLibrary.h"
#include "service/DeviceSnapshot.h"
#include "service/TouchEvent.h"
#include "service/TouchEventRing.h"
#include "service/TuioEndpoint.h"
#include "service/touchinput/TouchInput.h"
#include "service/tuio/TouchTime.h"
#include "service/tuio/TuioPublisher.h"

namespace vexitra {

class TouchService {
public:
    using PublisherFactory =
        std::function<std::unique_ptr<TUIO::TuioPublisher>(const std::string& host, int port)>;
    using TimeSource = std::function<TUIO::TouchTime()>;
    // Milliseconds on a steady count; paces the keep-alives of quiet spells.
    using MillisecondClock = std::function<std::uint64_t()>;

    // A publisher on which no frame was committed for this long sends its
    // keep-alives, and again each time this much more has passed.
    static constexpr std::uint64_t kIdleKeepAliveMs = 1000;

    // The library must outlive the service. Defaults: real UDP publishers and
    // the system's time for both clocks.
    explicit TouchService(DeviceLibrary& library, PublisherFactory makePublisher = {},
                          TimeSource now = {}, MillisecondClock clockMs = {});
    TouchService(const TouchService&) = delete;
    TouchService& operator=(const TouchService&) = delete;

    // Windows touch input beside the TUIO output: each endpoint's frames are
    // injected as touch contacts. Null (the default) for none. Set before
    // enumerateEndpoints(); it must outlive the service.
    void setTouchInput(touchinput::TouchInput* touchInput) { touchInput_ = touchInput; }

    // Builds the endpoint table from each frame's host configuration and
    // makes it visible to the callback. Prints the device count line. Once only.
    void enumerateEndpoints();
    // Creates each endpoint's publisher in table order and prints its start line.
    void startPublishers();
    // What the table was last built from (enumeration or update).
    const DeviceSnapshot& deviceSnapshot() const { return snapshot_; }

    // Any thread: hands a fresh reading of the devices to the main loop,
    // which applies it on its next pass (a newer offer replaces one not yet
    // taken). Wakes a sleeping main loop.
    void offerDevices(DeviceSnapshot snapshot);
    // Main thread: applies the offered snapshot, if any. True when there was one.
    bool applyOfferedDevices();
    // Main thread: brings the table up to date with the snapshot. Prints the
    // device count line when the count changed. An endpoint whose key, host
    // and port are still wanted stays as it is; a wanted one that is new or
    // whose address changed gets a new publisher and its start line, once
    // the endpoints that go have gone; one that is no longer wanted first
    // receives the events queued for it, then sends its clients an empty
    // "alive" and goes. Needs startPublishers() to have run.
    void updateEndpoints(const DeviceSnapshot& snapshot);

    // Library thread. Drops events with touch id 0 and type 0, and events
    // for endpoints that are unknown or have no publisher yet. Never throws.
    void onTuioTouch(const TouchEvent& event) noexcept;

    // Main thread: one pass of the main loop; dispatches at most one event.
    // True when an event was dispatched.
    bool pollOnce();
    // Main thread: has each publisher that committed no frame for
    // kIdleKeepAliveMs send its keep-alives. Answers the milliseconds until
    // the next ones are due, TouchEventRing::kWaitForever when there is no
    // publisher.
    std::uint32_t sendDueIdleKeepAlives();
    // Main thread: sends the held touch contacts again when their last frame
    // is getting old. Answers the milliseconds until that is next due,
    // TouchEventRing::kWaitForever while no contact is down.
    std::uint32_t refreshTouchContacts();

    // Main thread: dispatches events one per pass in ring order for good.
    // With the ring empty it sleeps until the callback queues an event, the
    // next keep-alives are due or, while a touch contact is down, it is due
    // to be sent again; so an idle service costs next to no processor time.
    [[noreturn]] void runMainLoop();
    // The same loop with a way out, for tests and benchmarks: returns once
    // stop is set and the loop has been woken (wakeMainLoop()).
    void runMainLoopUntil(const std::atomic<bool>& stop);
    // Any thread: wakes a sleeping main loop so that it looks at its stop flag.
    void wakeMainLoop() { ring_.wake(); }

    void dispatchTouchEvent(const TouchEvent& event);

    // Main thread: prints a line when the ring has dropped events since the
    // last one; while busy (force false) at most once a second.
    void reportDrops(bool force);

    // Null until enumeration has finished.
    const EndpointTable* endpoints() const { return published_.load(std::memory_order_acquire); }
    TouchEventRing& ring() { return ring_; }
    const TouchEventRing& ring() const { return ring_; }

private:
    TuioEndpoint* findEndpoint(std::int32_t endpointKey) const;
    static TuioEndpoint* findIn(const EndpointTable& table, std::int32_t endpointKey);
    void dispatchTo(TuioEndpoint* endpoint, const TouchEvent& event);
    // The one place where an endpoint starts serving and the one where it stops.
    void startEndpoint(TuioEndpoint& endpoint);
    void retireEndpoint(TuioEndpoint& endpoint);
    // Touch input's frames and displays brought up to a new reading.
    void followTouchInputFrames(const DeviceSnapshot& next);

    DeviceLibrary& library_;
    PublisherFactory makePublisher_;
    TimeSource now_;
    MillisecondClock clockMs_;
    touchinput::TouchInput* touchInput_ = nullptr;
    TouchEventRing ring_;
    std::mutex writerLock_;
    std::unique_ptr<EndpointTable> table_;
    std::atomic<const EndpointTable*> published_{nullptr};
    DeviceSnapshot snapshot_;
    // The mailbox between offerDevices() and the main loop.
    std::mutex offerLock_;
    DeviceSnapshot offered_;
    std::atomic<bool> offerPending_{false};
    // Drops already told on the console, and when that was last done.
    std::uint64_t reportedDrops_ = 0;
    std::uint64_t lastDropReportMs_ = 0;
};

}  // namespace vexitra
