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

    // The library must outlive the service. Defaults: real UDP publishers and
    // the system's time.
    explicit TouchService(DeviceLibrary& library, PublisherFactory makePublisher = {},
                          TimeSource now = {});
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
    // Main thread: polls forever, sleeping 1 ms every 10000 passes.
    [[noreturn]] void runMainLoop();

    void dispatchTouchEvent(const TouchEvent& event);

    // Null until enumeration has finished.
    const EndpointTable* endpoints() const { return published_.load(std::memory_order_acquire); }
    TouchEventRing& ring() { return ring_; }
    const TouchEventRing& ring() const { return ring_; }

private:
    TuioEndpoint* findEndpoint(std::int32_t endpointKey) const;

    DeviceLibrary& library_;
    PublisherFactory makePublisher_;
    TimeSource now_;
    TouchEventRing ring_;
    std::mutex writerLock_;
    std::unique_ptr<EndpointTable> table_;
    std::atomic<const EndpointTable*> published_{nullptr};
};

}  // namespace vexitra
