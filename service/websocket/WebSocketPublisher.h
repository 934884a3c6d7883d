#pragma once
// TUIO publishers whose bundles go over UDP, exactly as always, and also to
// the WebSocket clients of the same port.

#include <atomic>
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
// the copy for the hub), then hands it to the port. Either may be null; a
// port may come later (adoptPort()).
class FanOutSink : public TUIO::DatagramSink {
public:
    FanOutSink(std::unique_ptr<TUIO::DatagramSink> udp, std::unique_ptr<WebSocketPort> port);
    ~FanOutSink() override;
    void send(const char* data, std::size_t size) override;

    // Any thread, once, while the sink has no port: packets go to it from
    // then on.
    void adoptPort(std::unique_ptr<WebSocketPort> port);

private:
    std::unique_ptr<TUIO::DatagramSink> udp_;
    std::unique_ptr<WebSocketPort> port_;
    std::atomic<WebSocketPort*> live_{nullptr};
};

// The UDP sink plus a WebSocket listener on `port`. A port that cannot be
// bound is told on the console (by the hub), and the sink goes on with UDP
// alone until retryMissingListeners() gets the port. The hub must outlive
// the sink.
std::unique_ptr<FanOutSink> fanOutSink(WebSocketHub& hub, std::unique_ptr<TUIO::DatagramSink> udp, int port);

// A publisher factory for the touch service: the UDP sink to host:port plus
// a WebSocket listener on the same port number. A port that cannot be bound
// is told on the console (by the hub) and the publisher goes on with UDP
// alone until retryMissingListeners() gets the port. The hub must outlive
// the publishers.
std::function<std::unique_ptr<TUIO::TuioPublisher>(const std::string& host, int port)>
publisherFactory(WebSocketHub& hub);

// Any thread but the touch path's (a bind may wait up to a second): tries
// again the ports of the hub's publishers that could not bind their
// listener. A port still taken stays quiet; one that binds now is told by
// the hub ("listening on") and its clients get the publisher's bundles from
// then on. bindAddress is the hub's.
void retryMissingListeners(WebSocketHub& hub, const std::string& bindAddress);

}  // namespace websocket
}  // namespace vexitra
