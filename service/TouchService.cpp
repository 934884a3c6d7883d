#include "service/TouchService.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Clock.h"

namespace vexitra {

TouchService::TouchService(DeviceLibrary& library, PublisherFactory makePublisher, TimeSource now,
                           MillisecondClock clockMs)
    : library_(library),
      makePublisher_(std::move(makePublisher)),
      now_(std::move(now)),
      clockMs_(std::move(clockMs)) {
    if (!makePublisher_) makePublisher_ = &TUIO::TuioPublisher::create;
    if (!now_) now_ = &TUIO::TouchTime::now;
    if (!clockMs_) clockMs_ = &platform::tickCountMs;
}

void TouchService::enumerateEndpoints() {
    {
        DeviceSnapshot read = readDeviceSnapshot(library_);
        std::lock_guard<std::mutex> lock(snapshotLock_);
        snapshot_ = std::move(read);
    }
    std::printf("[Service] link_Device_count = %d \n", snapshot_.deviceCount);
    std::fflush(stdout);

    auto table = std::make_unique<EndpointTable>();
    for (const WantedEndpoint& wanted : snapshot_.endpoints)
        table->emplace(wanted.key, std::make_shared<TuioEndpoint>(wanted.host, wanted.port));
    // The events of a port carry nothing else to tell its frames apart, so
    // the frame that names the port names its display too.
    if (touchInput_ != nullptr)
        for (const WantedEndpoint& wanted : snapshot_.endpoints)
            touchInput_->addFrame(wanted.port, wanted.config, clockMs_());
    table_ = std::move(table);
    published_.store(table_.get(), std::memory_order_release);
}

DeviceSnapshot TouchService::deviceSnapshotCopy() const {
    std::lock_guard<std::mutex> lock(snapshotLock_);
    return snapshot_;
}

void TouchService::startPublishers() {
    if (!table_) return;
    for (auto& entry : *table_) startEndpoint(*entry.second);
}

void TouchService::startEndpoint(TuioEndpoint& endpoint) {
    attach(endpoint, makePublisher_(endpoint.host, endpoint.port));
}

void TouchService::attach(TuioEndpoint& endpoint, std::unique_ptr<TUIO::TuioPublisher> publisher) {
    endpoint.attachPublisher(std::move(publisher));
    // Creation has just told the clients that nothing is alive.
    endpoint.idleKeepAliveDueMs = clockMs_() + kIdleKeepAliveMs;
    std::printf("tuio_server start %s %d\n", endpoint.host.c_str(), endpoint.port);
    std::fflush(stdout);
}

void TouchService::retireEndpoint(TuioEndpoint& endpoint) {
    if (TUIO::TuioPublisher* publisher = endpoint.publisher()) publisher->sendFarewell(now_());
}

void TouchService::offerDevices(DeviceSnapshot snapshot) {
    {
        std::lock_guard<std::mutex> lock(offerLock_);
        offered_ = std::move(snapshot);
        offerPending_.store(true, std::memory_order_release);
    }
    ring_.wake();
}

bool TouchService::applyOfferedDevices() {
    // One load per pass of the main loop; the lock only when there is news.
    if (!offerPending_.load(std::memory_order_acquire)) return false;
    DeviceSnapshot snapshot;
    {
        std::lock_guard<std::mutex> lock(offerLock_);
        snapshot = std::move(offered_);
        offerPending_.store(false, std::memory_order_relaxed);
    }
    updateEndpoints(snapshot);
    return true;
}

void TouchService::updateEndpoints(const DeviceSnapshot& snapshot) {
    if (snapshot.deviceCount != snapshot_.deviceCount) {
        std::printf("[Service] link_Device_count = %d \n", snapshot.deviceCount);
        std::fflush(stdout);
    }
    // Touch input first: it dispatches the events queued so far under the
    // displays they were made under, and needs the reading before this one.
    if (touchInput_ != nullptr && table_) followTouchInputFrames(snapshot);
    DeviceSnapshot before;
    {
        std::lock_guard<std::mutex> lock(snapshotLock_);
        before = std::move(snapshot_);
        snapshot_ = snapshot;
    }
    releaseMouseIfItsFrameWent(before, snapshot);
    if (!table_) return;

    // The new table is built aside: kept endpoints are shared with the old
    // one; new ones come without a publisher, so the callback drops their
    // events until they are started below.
    auto fresh = std::make_unique<EndpointTable>();
    std::vector<std::shared_ptr<TuioEndpoint>> started;
    for (const WantedEndpoint& wanted : snapshot.endpoints) {
        auto old = table_->find(wanted.key);
        if (old != table_->end() && old->second->host == wanted.host &&
            old->second->port == wanted.port) {
            fresh->emplace(wanted.key, old->second);
            continue;
        }
        auto endpoint = std::make_shared<TuioEndpoint>(wanted.host, wanted.port);
        started.push_back(endpoint);
        fresh->emplace(wanted.key, std::move(endpoint));
    }
    if (started.empty() && fresh->size() == table_->size()) {
        noteDepartures(before, snapshot);
        return;
    }

    // The swap. Callbacks look up and queue under writerLock_, so once it is
    // ours none of them still holds the old table, and every event queued up
    // to `boundary` was routed by the old table, every later one by the new.
    std::unique_ptr<EndpointTable> old;
    std::uint32_t boundary = 0;
    {
        std::lock_guard<std::mutex> lock(writerLock_);
        old = std::move(table_);
        table_ = std::move(fresh);
        published_.store(table_.get(), std::memory_order_release);
        boundary = ring_.producerIndex();
    }
    // Events queued for an endpoint that goes still reach its own
    // destination, never the one that takes its port over.
    TouchEvent event;
    while (ring_.consumerIndex() != boundary)
        if (ring_.pop(event)) dispatchTo(findIn(*old, event.endpointKey), event);
    noteDepartures(before, snapshot);

    for (auto& entry : *old) {
        auto kept = table_->find(entry.first);
        if (kept != table_->end() && kept->second == entry.second) continue;
        // One still being started is not made, or goes unattached.
        if (entry.second->publisher() == nullptr && starter_) starter_->cancel(entry.second.get());
        retireEndpoint(*entry.second);
    }
    // The publishers that went close their sockets before a publisher for
    // the same port opens its own.
    old.reset();
    if (started.empty()) return;
    if (!starter_)
        starter_ = std::make_unique<EndpointStarter>(makePublisher_, [this] {
            startsMade_.store(true, std::memory_order_release);
            ring_.wake();
        });
    for (auto& endpoint : started) starter_->request(std::move(endpoint));
}

void TouchService::attachStartedEndpoints(bool wait) {
    if (!starter_) return;
    if (wait) starter_->waitIdle();
    startsMade_.store(false, std::memory_order_relaxed);
    for (EndpointStarter::Made& made : starter_->takeMade()) {
        // Only an endpoint of the table now: one replaced meanwhile was
        // cancelled, and this is belt and braces.
        if (!table_ || findIn(*table_, made.endpoint->port) != made.endpoint.get()) continue;
        if (made.publisher) attach(*made.endpoint, std::move(made.publisher));
    }
}

void TouchService::drainQueuedEvents(const EndpointTable& table) {
    std::uint32_t boundary = 0;
    {
        std::lock_guard<std::mutex> lock(writerLock_);
        boundary = ring_.producerIndex();
    }
    TouchEvent event;
    while (ring_.consumerIndex() != boundary)
        if (ring_.pop(event)) dispatchTo(findIn(table, event.endpointKey), event);
}

// A frame that leaves sends nothing more, so every event of the port from
// the reading on is a staying frame's. The events it queued before are
// dispatched first (they are older than the reading), so that they claim
// nothing.
void TouchService::noteDepartures(const DeviceSnapshot& before, const DeviceSnapshot& after) {
    bool drained = false;
    for (const WantedEndpoint& wanted : after.endpoints) {
        auto was = std::find_if(before.endpoints.begin(), before.endpoints.end(),
                                [&](const WantedEndpoint& w) { return w.key == wanted.key; });
        if (was == before.endpoints.end() || wanted.frames >= was->frames) continue;
        if (was->host != wanted.host || was->port != wanted.port) continue;  // a new endpoint
        TuioEndpoint* endpoint = findIn(*table_, wanted.port);
        TUIO::TuioPublisher* publisher = endpoint == nullptr ? nullptr : endpoint->publisher();
        if (publisher == nullptr) continue;
        if (!drained) {
            drainQueuedEvents(*table_);
            drained = true;
        }
        endpoint->departed.frameLeft(publisher->cursorIds(), wanted.frames, clockMs_());
    }
}

void TouchService::releaseMouseIfItsFrameWent(const DeviceSnapshot& before,
                                              const DeviceSnapshot& after) {
    if (mouse_ == nullptr) return;
    // Mouse events do not say which frame sent them: any frame that could
    // have pressed and is gone (or no longer emulates the mouse) may be it.
    // A frame whose record could not be read counts as not emulating.
    if (after.mouseFrames >= before.mouseFrames) return;
    mouse_->releaseHeldButton(after.deviceCount < before.deviceCount ? "a frame has gone"
                                                                     : "a frame's mouse emulation is off");
}

void TouchService::removeDepartedTouches(TuioEndpoint& endpoint, TUIO::TuioPublisher& publisher) {
    for (std::int32_t touchId : endpoint.departed.take())
        if (TUIO::TuioCursor* cursor = publisher.findCursor(touchId)) publisher.removeTuioCursor(cursor);
}

void TouchService::sayGoodbye() {
    std::unique_ptr<EndpointTable> old;
    {
        std::lock_guard<std::mutex> lock(writerLock_);
        old = std::move(table_);
        table_ = std::make_unique<EndpointTable>();
        published_.store(table_.get(), std::memory_order_release);
    }
    // What is still queued would only come down to be lifted at once.
    TouchEvent event;
    while (!ring_.empty()) ring_.pop(event);
    if (old)
        for (auto& entry : *old) {
            // One still being started is given up: it has served nobody.
            if (entry.second->publisher() == nullptr && starter_) starter_->cancel(entry.second.get());
            retireEndpoint(*entry.second);
        }
    // The publishers close their sockets and WebSocket listeners.
    old.reset();
    if (touchInput_ != nullptr) touchInput_->cancelAllContacts(clockMs_());
    if (mouse_ != nullptr) mouse_->releaseHeldButton("the service is ending");
    // Last, since a publisher still being made (a host name that resolves
    // slowly) holds this up until it is made: by then every client served
    // has had its goodbye and nothing is left pressed.
    starter_.reset();
}

// A display that changed takes effect for touch input at once, but not for
// the events queued before: they were made under the display they replace.
void TouchService::followTouchInputFrames(const DeviceSnapshot& next) {
    const std::uint32_t queued = ring_.producerIndex();
    TouchEvent event;
    while (ring_.consumerIndex() != queued)
        if (ring_.pop(event)) dispatchTouchEvent(event);
    const std::uint64_t now = clockMs_();
    for (const WantedEndpoint& before : snapshot_.endpoints)
        if (std::none_of(next.endpoints.begin(), next.endpoints.end(),
                         [&](const WantedEndpoint& wanted) { return wanted.port == before.port; }))
            touchInput_->removeFrame(before.port, now);
    for (const WantedEndpoint& wanted : next.endpoints) touchInput_->addFrame(wanted.port, wanted.config, now);
}

TuioEndpoint* TouchService::findIn(const EndpointTable& table, std::int32_t endpointKey) {
    // Only the main thread ever changes an endpoint, and only through its
    // atomic publisher field, so handing out a mutable pointer is safe here.
    EndpointKeyBuffer key;
    auto it = table.find(endpointKeyText(endpointKey, key));
    return it == table.end() ? nullptr : it->second.get();
}

TuioEndpoint* TouchService::findEndpoint(std::int32_t endpointKey) const {
    const EndpointTable* table = endpoints();
    return table == nullptr ? nullptr : findIn(*table, endpointKey);
}

void TouchService::onTuioTouch(const TouchEvent& event) noexcept {
    if (event.touchId == 0 && event.eventType == 0) return;
    try {
        // The ring takes one writer; a library that calls back from several
        // threads at once is lined up here. The lookup is inside too: the
        // main loop frees a replaced table only after taking this lock.
        std::lock_guard<std::mutex> lock(writerLock_);
        const TuioEndpoint* endpoint = findEndpoint(event.endpointKey);
        if (endpoint == nullptr || endpoint->publisher() == nullptr) return;
        ring_.push(event);
    } catch (...) {
        // Nothing may escape into the library's thread; the event is lost.
    }
}

void TouchService::dispatchTouchEvent(const TouchEvent& event) {
    dispatchTo(findEndpoint(event.endpointKey), event);
}

void TouchService::dispatchTo(TuioEndpoint* endpoint, const TouchEvent& event) {
    if (endpoint == nullptr) return;
    TUIO::TuioPublisher* publisher = endpoint->publisher();
    if (publisher == nullptr) return;

    if (event.beginFrame != 0) {
        publisher->beginFrame(now_());
        endpoint->departed.groupBegun();
    }
    if (endpoint->departed.pending() && event.eventType >= kTouchUp && event.eventType <= kTouchMove)
        endpoint->departed.reported(event.touchId);
    switch (event.eventType) {
    case kTouchUp:
        endpoint->touchUp(event.touchId);
        break;
    case kTouchDown:
        endpoint->touchDown(event.touchId, event.x, event.y);
        break;
    case kTouchMove:
        endpoint->touchMove(event.touchId, event.x, event.y);
        break;
    default:
        break;
    }
    if (touchInput_ != nullptr) touchInput_->onTouchEvent(event);
    if (event.commitFrame != 0) {
        const std::uint64_t now = clockMs_();
        if (endpoint->departed.dueAtCommit(now)) removeDepartedTouches(*endpoint, *publisher);
        publisher->stopUntouchedCursors();
        publisher->commitFrame();
        endpoint->idleKeepAliveDueMs = now + kIdleKeepAliveMs;
        // The same frame for Windows touch input, right after its datagrams.
        if (touchInput_ != nullptr) touchInput_->onFrameCommitted(endpoint->port, now);
    }
}

// TUIO runs over UDP without acknowledgements; clients stay right because
// servers repeat "alive". Committed frames carry that while touches come, so
// only quiet publishers need these; their deadlines are what the main loop
// sleeps towards when no event is waiting.
std::uint32_t TouchService::sendDueIdleKeepAlives() {
    if (!table_ || table_->empty()) return TouchEventRing::kWaitForever;
    // One entry per TUIO port: looking at them all on every pass is cheaper
    // than keeping their deadlines in order.
    const std::uint64_t now = clockMs_();
    std::uint64_t next = UINT64_MAX;
    for (auto& entry : *table_) {
        TuioEndpoint& endpoint = *entry.second;
        TUIO::TuioPublisher* publisher = endpoint.publisher();
        if (publisher == nullptr) continue;
        if (endpoint.departed.dueWhileQuiet(now)) {
            // A frame of their own: the staying frames send nothing.
            publisher->beginFrame(now_());
            removeDepartedTouches(endpoint, *publisher);
            publisher->commitFrame();
            endpoint.idleKeepAliveDueMs = now + kIdleKeepAliveMs;
        }
        if (endpoint.departed.pending()) next = std::min(next, endpoint.departed.dueMs());
        if (now >= endpoint.idleKeepAliveDueMs) {
            publisher->sendIdleKeepAlives();
            // Paced from now, not from the missed deadline: a loop held up
            // for seconds sends one round, not one per second missed.
            endpoint.idleKeepAliveDueMs = now + kIdleKeepAliveMs;
        }
        next = std::min(next, endpoint.idleKeepAliveDueMs);
    }
    if (next == UINT64_MAX) return TouchEventRing::kWaitForever;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(next - now, kIdleKeepAliveMs));
}

std::uint32_t TouchService::refreshTouchContacts() {
    if (touchInput_ == nullptr) return TouchEventRing::kWaitForever;
    const std::uint32_t due = touchInput_->serviceContacts(clockMs_());
    return due == touchinput::TouchInput::kNothingDue ? TouchEventRing::kWaitForever : due;
}

bool TouchService::pollOnce() {
    const EndpointTable* table = endpoints();
    if (table == nullptr || table->empty()) return false;
    TouchEvent event;
    if (!ring_.pop(event)) return false;
    dispatchTouchEvent(event);
    return true;
}

void TouchService::runMainLoopUntil(const std::atomic<bool>& stop) {
    while (!stop.load(std::memory_order_acquire)) {
        applyOfferedDevices();
        if (startsMade_.load(std::memory_order_acquire)) attachStartedEndpoints(false);
        if (pollOnce()) {
            if (ring_.droppedCount() != reportedDrops_) reportDrops(false);
            // One busy frame must not starve the keep-alives of the others,
            // nor the held touch contacts of a quiet one.
            sendDueIdleKeepAlives();
            refreshTouchContacts();
            continue;
        }
        // Caught up (or nothing to serve): a burst that overran the ring is
        // over by now, so its whole count is told before the loop sleeps.
        reportDrops(true);
        const std::uint32_t keepAlivesDue = sendDueIdleKeepAlives();
        ring_.waitForEvent(std::min(keepAlivesDue, refreshTouchContacts()));
    }
    reportDrops(true);
}

// The callback may not print (it must not hold up the library's thread), so
// the main loop tells of lost touches. A lost event may be a frame's begin or
// commit, so the frames around it can go out merged or late.
void TouchService::reportDrops(bool force) {
    const std::uint64_t dropped = ring_.droppedCount();
    if (dropped == reportedDrops_) return;
    const std::uint64_t nowMs = platform::tickCountMs();
    if (!force && nowMs - lastDropReportMs_ < 1000) return;
    std::printf("[Service] touch events dropped, queue full: %llu\n",
                static_cast<unsigned long long>(dropped));
    std::fflush(stdout);
    reportedDrops_ = dropped;
    lastDropReportMs_ = nowMs;
}

}  // namespace vexitra
