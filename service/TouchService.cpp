#include "service/TouchService.h"

#include <cstdio>
#include <cstring>

#include "platform/Clock.h"

namespace vexitra {

TouchService::TouchService(DeviceLibrary& library, PublisherFactory makePublisher, TimeSource now)
    : library_(library), makePublisher_(std::move(makePublisher)), now_(std::move(now)) {
    if (!makePublisher_) makePublisher_ = &TUIO::TuioPublisher::create;
    if (!now_) now_ = &TUIO::TouchTime::now;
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
    }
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
            continue;
        }
        // Caught up (or nothing to serve): a burst that overran the ring is
        // over by now, so its whole count is told before the loop sleeps.
        reportDrops(true);
        ring_.waitForEvent();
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
