#pragma once
// One TUIO destination, shared by every frame configured with its TuioPort.
//
// Threading: the touch operations and attachPublisher() run on the main
// thread only. The library's callback thread may call publisher() at any time
// to learn whether the endpoint is ready; that load pairs with the store in
// attachPublisher().

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "service/DepartedTouches.h"
#include "service/tuio/TuioPublisher.h"

namespace vexitra {

class TuioEndpoint {
public:
    TuioEndpoint(std::string host, int port) : host(std::move(host)), port(port) {}
    TuioEndpoint(const TuioEndpoint&) = delete;
    TuioEndpoint& operator=(const TuioEndpoint&) = delete;

    const std::string host;
    const int port;
    // Main thread only: when this endpoint's publisher, quiet since its last
    // frame, sends its next keep-alives (milliseconds of the service's clock).
    std::uint64_t idleKeepAliveDueMs = 0;
    // Main thread only: the touches of a frame that left while others stay.
    DepartedTouches departed;

    // Null until the publisher is attached.
    TUIO::TuioPublisher* publisher() const { return publisher_.load(std::memory_order_acquire); }
    // Takes ownership; done once, when the endpoint is started.
    void attachPublisher(std::unique_ptr<TUIO::TuioPublisher> publisher);

    // Each does nothing without a publisher.
    void touchDown(std::int32_t touchId, float x, float y);
    void touchMove(std::int32_t touchId, float x, float y);
    void touchUp(std::int32_t touchId);

private:
    void addNewCursor(TUIO::TuioPublisher& publisher, std::int32_t touchId, float x, float y);

    std::unique_ptr<TUIO::TuioPublisher> owned_;
    std::atomic<TUIO::TuioPublisher*> publisher_{nullptr};
};

// Endpoints by the decimal text of their port. An endpoint that a device
// change keeps is the same object in the old table and the new one. The
// comparator takes a string_view, so that a lookup needs no string of its own.
using EndpointTable = std::map<std::string, std::shared_ptr<TuioEndpoint>, std::less<>>;

// Room for the key text of any int.
using EndpointKeyBuffer = char[12];

// The "%d" key text of a port value.
std::string endpointKeyText(int port);
// The same text, written into `buffer`: every touch event is looked up twice,
// once in the library's thread and once in the main loop.
std::string_view endpointKeyText(int port, EndpointKeyBuffer& buffer);

}  // namespace vexitra
