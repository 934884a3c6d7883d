#pragma once
// The service's touch path: enumeration of the TUIO endpoints, the ring from
// the library's callback thread to the main thread, and dispatch of each
// event to its endpoint's publisher.
//
// Threading: onTuioTouch() runs on library threads (any number; callers are
// serialised by a small lock before they write the ring). Everything else runs
// on the main thread. The endpoint table becomes visible to onTuioTouch() only
// once enumerateEndpoints() has finished; before that every event is dropped.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "devicelib/DeviceLibrary.h"
#include "service/TouchEvent.h"
#include "service/TouchEventRing.h"
#include "service/TuioEndpoint.h"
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

    // Builds the endpoint table from each frame's host configuration and
    // makes it visible to the callback. Prints the device count line. Once only.
    void enumerateEndpoints();
    // Creates each endpoint's publisher in table order and prints its start line.
    void startPublishers();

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

    // Main thread: dispatches events one per pass in ring order for good.
    // With the ring empty it sleeps until the callback queues an event or
    // the next keep-alives are due, so an idle service costs next to no
    // processor time.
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

    DeviceLibrary& library_;
    PublisherFactory makePublisher_;
    TimeSource now_;
    MillisecondClock clockMs_;
    TouchEventRing ring_;
    std::mutex writerLock_;
    std::unique_ptr<EndpointTable> table_;
    std::atomic<const EndpointTable*> published_{nullptr};
    // Drops already told on the console, and when that was last done.
    std::uint64_t reportedDrops_ = 0;
    std::uint64_t lastDropReportMs_ = 0;
};

}  // namespace vexitra
