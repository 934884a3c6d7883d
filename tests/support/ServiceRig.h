#pragma once
// A touch service as its main thread drives it, for unit tests and fuzz
// targets alike: a library from the given entry points, a publisher per
// destination on a sink the caller makes, and both of the service's clocks
// in the caller's hands. Header-only, so that a fuzz target needs nothing
// but the service's own library.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devicelib/DeviceLibrary.h"
#include "devicelib/EntryPoints.h"
#include "service/DeviceSnapshot.h"
#include "service/TouchEvent.h"
#include "service/TouchService.h"
#include "service/tuio/DatagramSink.h"
#include "service/tuio/TouchTime.h"
#include "service/tuio/TuioPublisher.h"

namespace testsupport {

class ServiceRig {
public:
    // May answer null: a publisher without a sink.
    using SinkFactory = std::function<std::unique_ptr<TUIO::DatagramSink>(const std::string& host, int port)>;

    ServiceRig(vexitra::EntryPoints entryPoints, SinkFactory sinks)
        : library(entryPoints),
          sinks_(std::move(sinks)),
          service(
              library,
              [this](const std::string& host, int port) {
                  return std::make_unique<TUIO::TuioPublisher>(
                      host, port, sinks_(host, port), TUIO::TouchTime::fromMilliseconds(publisherStartMs));
              },
              [this] { return TUIO::TouchTime::fromMilliseconds(nowMs); }, [this] { return clockMs; }) {}
    virtual ~ServiceRig() = default;
    ServiceRig(const ServiceRig&) = delete;
    ServiceRig& operator=(const ServiceRig&) = delete;

    vexitra::DeviceLibrary library;
    // The uptime each new publisher starts at: 6000 s puts its first frame
    // time and keep-alive marks at 6 s.
    std::uint64_t publisherStartMs = 6000000;
    // The frame time of the events (TUIO time).
    std::uint64_t nowMs = 6010;
    // The steady clock that paces keep-alives, departures and touch input.
    std::uint64_t clockMs = 50000;

private:
    SinkFactory sinks_;

public:
    vexitra::TouchService service;

    // Enumerates the endpoints and starts their publishers.
    void startService() {
        service.enumerateEndpoints();
        service.startPublishers();
    }
    // The service reads the frames again and applies what it read, the
    // publishers that brings attached.
    void reread() {
        service.updateEndpoints(vexitra::readDeviceSnapshot(library));
        service.attachStartedEndpoints(true);
    }
    // Queues the event as the library's callback does and dispatches the queue.
    void deliver(const vexitra::TouchEvent& event) {
        service.onTuioTouch(event);
        while (service.pollOnce()) {
        }
    }
};

}  // namespace testsupport
