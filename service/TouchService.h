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
#include "service/EndpointStarter.h"
#include "service/MouseEmulator.h"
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
    // The mouse emulation whose held button a departing frame lets go
    // (see updateEndpoints()). Null (the default) for none; it must outlive
    // the service.
    void setMouseEmulator(MouseEmulator* mouse) { mouse_ = mouse; }

    // Builds the endpoint table from each frame's host configuration and
    // makes it visible to the callback. Prints the device count line. Once only.
    void enumerateEndpoints();
    // Creates each endpoint's publisher in table order and prints its start line.
    void startPublishers();
    // Main thread: what the table was last built from (enumeration or update).
    const DeviceSnapshot& deviceSnapshot() const { return snapshot_; }
    // Any thread (the publisher factory runs on the starter's): a copy of the
    // same, as it stands when the call is made.
    DeviceSnapshot deviceSnapshotCopy() const;

    // Any thread: hands a fresh reading of the devices to the main loop,
    // which applies it on its next pass (a newer offer replaces one not yet
    // taken). Wakes a sleeping main loop.
    void offerDevices(DeviceSnapshot snapshot);
    // Main thread: applies the offered snapshot, if any. True when there was one.
    bool applyOfferedDevices();
    // Main thread: brings the table up to date with the snapshot. Prints the
    // device count line when the count changed. An endpoint whose key, host
    // and port are still wanted stays as it is; a wanted one that is new or
    // whose address changed gets a new publisher, made off the main loop
    // once the endpoints that go have gone (see EndpointStarter), and its
    // start line when the main loop attaches it; until then its events are
    // dropped. One that is no longer wanted first
    // receives the events queued for it, then sends its clients an empty
    // "alive" and goes. A kept endpoint that lost one of its frames loses
    // that frame's touches (see DepartedTouches). Fewer frames with mouse
    // emulation release a held mouse button. Needs
    // startPublishers() to have run.
    void updateEndpoints(const DeviceSnapshot& snapshot);

    // Main thread: attaches the publishers made off the main loop since the
    // last call and prints their start lines. With wait, first waits until
    // every one requested so far is made. The main loop calls it on every
    // pass that one was made.
    void attachStartedEndpoints(bool wait);

    // Main thread, once the main loop has ended: the events still queued are
    // dropped, every endpoint sends its clients an empty "alive" and closes,
    // touch contacts are cancelled and a held mouse button is released; then
    // it waits for a publisher still being made, which is given up. Later
    // events are dropped.
    void sayGoodbye();

    // Library thread. Drops events with touch id 0 and type 0, and events
    // for endpoints that are unknown or have no publisher yet. Never throws.
    void onTuioTouch(const TouchEvent& event) noexcept;

    // Main thread: one pass of the main loop; dispatches at most one event.
    // True when an event was dispatched.
    bool pollOnce();
    // Main thread: has each publisher that committed no frame for
    // kIdleKeepAliveMs send its keep-alives, and lets the touches of departed
    // frames go once they are due. Answers the milliseconds until the next
    // of either is due, TouchEventRing::kWaitForever when there is no
    // publisher.
    std::uint32_t sendDueIdleKeepAlives();
    // Main thread: sends the held touch contacts again when their last frame
    // is getting old. Answers the milliseconds until that is next due,
    // TouchEventRing::kWaitForever while no contact is down.
    std::uint32_t refreshTouchContacts();

    // Main thread: dispatches events one per pass in ring order until stop
    // is set and the loop has been woken (wakeMainLoop()). With the ring
    // empty it sleeps until the callback queues an event, the next
    // keep-alives are due or, while a touch contact is down, it is due to be
    // sent again; so an idle service costs next to no processor time.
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
    void attach(TuioEndpoint& endpoint, std::unique_ptr<TUIO::TuioPublisher> publisher);
    void retireEndpoint(TuioEndpoint& endpoint);
    // Touch input's frames and displays brought up to a new reading.
    void followTouchInputFrames(const DeviceSnapshot& next);
    // Dispatches the events queued so far, routed by the table they were
    // queued under.
    void drainQueuedEvents(const EndpointTable& table);
    // The kept endpoints that serve fewer frames than before.
    void noteDepartures(const DeviceSnapshot& before, const DeviceSnapshot& after);
    void releaseMouseIfItsFrameWent(const DeviceSnapshot& before, const DeviceSnapshot& after);
    // Takes the departed frames' touches out of the publisher's list.
    static void removeDepartedTouches(TuioEndpoint& endpoint, TUIO::TuioPublisher& publisher);

    DeviceLibrary& library_;
    PublisherFactory makePublisher_;
    TimeSource now_;
    MillisecondClock clockMs_;
    touchinput::TouchInput* touchInput_ = nullptr;
    MouseEmulator* mouse_ = nullptr;
    TouchEventRing ring_;
    std::mutex writerLock_;
    std::unique_ptr<EndpointTable> table_;
    std::atomic<const EndpointTable*> published_{nullptr};
    DeviceSnapshot snapshot_;
    // Held where the main thread changes snapshot_ and where another thread
    // copies it; the main thread reads it without.
    mutable std::mutex snapshotLock_;
    // The mailbox between offerDevices() and the main loop.
    std::mutex offerLock_;
    DeviceSnapshot offered_;
    std::atomic<bool> offerPending_{false};
    // Drops already told on the console, and when that was last done.
    std::uint64_t reportedDrops_ = 0;
    std::uint64_t lastDropReportMs_ = 0;
    // Made on the first update that brings an endpoint; set when it has
    // made a publisher the main loop has not attached yet.
    std::atomic<bool> startsMade_{false};
    // Last, so that its thread stops before anything it uses goes.
    std::unique_ptr<EndpointStarter> starter_;
};

}  // namespace vexitra
