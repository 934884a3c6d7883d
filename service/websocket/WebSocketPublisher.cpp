#include "service/websocket/WebSocketPublisher.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/TcpSocket.h"

#include "service/tuio/TouchTime.h"
#include "service/websocket/WebSocketHub.h"

namespace vexitra {
namespace websocket {

namespace {

// The sinks whose port could not be bound, for retryMissingListeners(). A
// sink leaves the list when it goes; the lock is never held across a bind.
struct WaitingSink {
    FanOutSink* sink;
    WebSocketHub* hub;
    int port;
};
std::mutex g_waitingLock;
std::vector<WaitingSink> g_waiting;

void forget(FanOutSink* sink) {
    std::lock_guard<std::mutex> guard(g_waitingLock);
    g_waiting.erase(std::remove_if(g_waiting.begin(), g_waiting.end(),
                                   [sink](const WaitingSink& w) { return w.sink == sink; }),
                    g_waiting.end());
}

}  // namespace

FanOutSink::FanOutSink(std::unique_ptr<TUIO::DatagramSink> udp, std::unique_ptr<WebSocketPort> port)
    : udp_(std::move(udp)), port_(std::move(port)), live_(port_.get()) {}

FanOutSink::~FanOutSink() { forget(this); }

void FanOutSink::send(const char* data, std::size_t size) {
    if (udp_) udp_->send(data, size);
    if (WebSocketPort* port = live_.load(std::memory_order_acquire)) port->publish(data, size);
}

void FanOutSink::adoptPort(std::unique_ptr<WebSocketPort> port) {
    port_ = std::move(port);
    live_.store(port_.get(), std::memory_order_release);
}

void retryMissingListeners(WebSocketHub& hub, const std::string& bindAddress) {
    std::vector<int> ports;
    {
        std::lock_guard<std::mutex> guard(g_waitingLock);
        for (const WaitingSink& w : g_waiting)
            if (w.hub == &hub) ports.push_back(w.port);
    }
    for (int number : ports) {
        // A quiet look first: the hub tells every failed bind, and a port
        // held by another program would fill the console every reading.
        int error = 0;
        if (!platform::TcpListener::open(bindAddress, number, error)) continue;
        std::unique_ptr<WebSocketPort> port = hub.openPort(number);
        if (!port) continue;
        std::lock_guard<std::mutex> guard(g_waitingLock);
        auto waiting = std::find_if(g_waiting.begin(), g_waiting.end(), [&](const WaitingSink& w) {
            return w.hub == &hub && w.port == number;
        });
        // The publisher may have gone meanwhile; the port then closes again.
        if (waiting == g_waiting.end()) continue;
        waiting->sink->adoptPort(std::move(port));
        g_waiting.erase(waiting);
    }
}

std::unique_ptr<FanOutSink> fanOutSink(WebSocketHub& hub, std::unique_ptr<TUIO::DatagramSink> udp, int port) {
    std::unique_ptr<WebSocketPort> webSocket = hub.openPort(port);
    const bool listening = webSocket != nullptr;
    auto sink = std::make_unique<FanOutSink>(std::move(udp), std::move(webSocket));
    if (!listening) {
        std::lock_guard<std::mutex> guard(g_waitingLock);
        g_waiting.push_back(WaitingSink{sink.get(), &hub, port});
    }
    return sink;
}

std::function<std::unique_ptr<TUIO::TuioPublisher>(const std::string& host, int port)>
publisherFactory(WebSocketHub& hub) {
    return [&hub](const std::string& host, int port) {
        std::unique_ptr<TUIO::DatagramSink> udp = TUIO::openUdpSink(host, port);
        const bool udpFailed = udp == nullptr;
        std::unique_ptr<FanOutSink> sink = fanOutSink(hub, std::move(udp), port);
        // The publisher only says "could not create socket" when it has no
        // sink at all; it always has this one, so the failed UDP socket is
        // told here.
        if (udpFailed) {
            std::printf("could not create socket\n");
            std::fflush(stdout);
        }
        return std::make_unique<TUIO::TuioPublisher>(host, port, std::move(sink), TUIO::TouchTime::now());
    };
}

}  // namespace websocket
}  // namespace vexitra
