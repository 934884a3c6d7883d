#include "service/TouchService.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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
    auto table = std::make_unique<EndpointTable>();
    const int count = library_.getUSBConnectCount();
    std::printf("[Service] link_Device_count = %d \n", count);
    std::fflush(stdout);

    for (int index = 0; index < count; ++index) {
        HostConfig config;
        std::memset(&config, 0, sizeof config);
        library_.getHostConfig(index, &config);

        const int port = config.TuioPort;
        std::string key = endpointKeyText(port);
        // The lower device index wins a shared port; a frame with TUIO off
        // does not claim its port.
        if (table->count(key) != 0) continue;
        if (config.TuioMode <= 0) continue;

        const std::size_t hostLength = strnlen(config.TuioAddress, sizeof config.TuioAddress);
        table->emplace(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                       std::forward_as_tuple(std::string(config.TuioAddress, hostLength), port));
    }

    table_ = std::move(table);
    published_.store(table_.get(), std::memory_order_release);
}

void TouchService::startPublishers() {
    if (!table_) return;
    for (auto& entry : *table_) {
        TuioEndpoint& endpoint = entry.second;
        endpoint.attachPublisher(makePublisher_(endpoint.host, endpoint.port));
        // Creation has just told the clients that nothing is alive.
        endpoint.idleKeepAliveDueMs = clockMs_() + kIdleKeepAliveMs;
        std::printf("tuio_server start %s %d\n", endpoint.host.c_str(), endpoint.port);
        std::fflush(stdout);
    }
}

TuioEndpoint* TouchService::findEndpoint(std::int32_t endpointKey) const {
    const EndpointTable* table = endpoints();
    if (table == nullptr) return nullptr;
    // Only the main thread ever changes an endpoint, and only through its
    // atomic publisher field, so handing out a mutable pointer is safe here.
    auto it = table->find(endpointKeyText(endpointKey));
    return it == table->end() ? nullptr : const_cast<TuioEndpoint*>(&it->second);
}

void TouchService::onTuioTouch(const TouchEvent& event) noexcept {
    if (event.touchId == 0 && event.eventType == 0) return;
    try {
        const TuioEndpoint* endpoint = findEndpoint(event.endpointKey);
        if (endpoint == nullptr || endpoint->publisher() == nullptr) return;
        // The ring takes one writer; a library that calls back from several
        // threads at once is lined up here.
        std::lock_guard<std::mutex> lock(writerLock_);
        ring_.push(event);
    } catch (...) {
        // Nothing may escape into the library's thread; the event is lost.
    }
}

void TouchService::dispatchTouchEvent(const TouchEvent& event) {
    TuioEndpoint* endpoint = findEndpoint(event.endpointKey);
    if (endpoint == nullptr) return;
    TUIO::TuioPublisher* publisher = endpoint->publisher();
    if (publisher == nullptr) return;

    if (event.beginFrame != 0) publisher->beginFrame(now_());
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
    if (event.commitFrame != 0) {
        publisher->stopUntouchedCursors();
        publisher->commitFrame();
        endpoint->idleKeepAliveDueMs = clockMs_() + kIdleKeepAliveMs;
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
        TuioEndpoint& endpoint = entry.second;
        TUIO::TuioPublisher* publisher = endpoint.publisher();
        if (publisher == nullptr) continue;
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

bool TouchService::pollOnce() {
    const EndpointTable* table = endpoints();
    if (table == nullptr || table->empty()) return false;
    TouchEvent event;
    if (!ring_.pop(event)) return false;
    dispatchTouchEvent(event);
    return true;
}

void TouchService::runMainLoop() {
    static const std::atomic<bool> never{false};
    for (;;) runMainLoopUntil(never);
}

void TouchService::runMainLoopUntil(const std::atomic<bool>& stop) {
    while (!stop.load(std::memory_order_acquire)) {
        if (pollOnce()) {
            if (ring_.droppedCount() != reportedDrops_) reportDrops(false);
            // One busy frame must not starve the keep-alives of the others.
            sendDueIdleKeepAlives();
            continue;
        }
        // Caught up (or nothing to serve): a burst that overran the ring is
        // over by now, so its whole count is told before the loop sleeps.
        reportDrops(true);
        ring_.waitForEvent(sendDueIdleKeepAlives());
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
