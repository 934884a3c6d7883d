#pragma once
// TUIO publishers whose bundles go over UDP, exactly as always, and also to
// the WebSocket clients of the same port.

#include <functional>
#include <memory>
#include <string>

#include "service/tuio/DatagramSink.h"
#include "service/tuio/TuioPublisher.h"

namespace vexitra {
namespace websocket {

class WebSocketHub;
class WebSocketPort;

// Sends each packet to the UDP sink first (the UDP output is not held up by
// the copy for the hub), then hands it to the port. Either may be null.
class FanOutSink : public TUIO::DatagramSink {
public:
    FanOutSink(std::unique_ptr<TUIO::DatagramSink> udp, std::unique_ptr<WebSocketPort> port);
    ~FanOutSink() override;
    void send(const char* data, std::size_t size) override;

private:
    std::unique_ptr<TUIO::DatagramSink> udp_;
    std::unique_ptr<WebSocketPort> port_;
};

// A publisher factory for the touch service: the UDP sink to host:port plus
// a WebSocket listener on the same port number. A port that cannot be bound
// is told on the console (once, by the hub) and the publisher goes on with
// UDP alone. The hub must outlive the publishers.
std::function<std::unique_ptr<TUIO::TuioPublisher>(const std::string& host, int port)>
publisherFactory(WebSocketHub& hub);

}  // namespace websocket
}  // namespace vexitra
