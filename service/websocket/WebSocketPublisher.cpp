#include "service/websocket/WebSocketPublisher.h"

#include <cstdio>

#include "service/tuio/TouchTime.h"
#include "service/websocket/WebSocketHub.h"

namespace vexitra {
namespace websocket {

FanOutSink::FanOutSink(std::unique_ptr<TUIO::DatagramSink> udp, std::unique_ptr<WebSocketPort> port)
    : udp_(std::move(udp)), port_(std::move(port)) {}

FanOutSink::~FanOutSink() = default;

void FanOutSink::send(const char* data, std::size_t size) {
    if (udp_) udp_->send(data, size);
    if (port_) port_->publish(data, size);
}

std::function<std::unique_ptr<TUIO::TuioPublisher>(const std::string& host, int port)>
publisherFactory(WebSocketHub& hub) {
    return [&hub](const std::string& host, int port) {
        std::unique_ptr<TUIO::DatagramSink> udp = TUIO::openUdpSink(host, port);
        std::unique_ptr<WebSocketPort> webSocket = hub.openPort(port);
        std::unique_ptr<TUIO::DatagramSink> sink;
        if (udp && !webSocket) {
            sink = std::move(udp);
        } else if (webSocket) {
            // The publisher only says "could not create socket" when it has
            // no sink at all; with WebSocket clients it still has one, so the
            // failed UDP socket is told here.
            if (!udp) {
                std::printf("could not create socket\n");
                std::fflush(stdout);
            }
            sink = std::make_unique<FanOutSink>(std::move(udp), std::move(webSocket));
        }
        return std::make_unique<TUIO::TuioPublisher>(host, port, std::move(sink),
                                                     TUIO::TouchTime::now());
    };
}

}  // namespace websocket
}  // namespace vexitra
