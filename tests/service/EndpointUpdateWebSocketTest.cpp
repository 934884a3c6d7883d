// Endpoints that come, go and change their address while the service also
// serves WebSocket clients: each endpoint's listener comes and goes with it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "devicelib/DeviceLibrary.h"
#include "service/DeviceSnapshot.h"
#include "service/TouchService.h"
#include "service/websocket/WebSocketHub.h"
#include "service/websocket/WebSocketPublisher.h"

using servicetest::fakeLibrary;
using servicetest::tuioFrame;

namespace {

// A free loopback TCP port, held for as long as the object lives: bound
// but not listening, with the address reuse the service's listeners ask
// for too, so that they can bind and listen on it while nobody else gets
// it from the system in between.
class HeldTcpPort {
public:
    HeldTcpPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~HeldTcpPort() { ::close(fd_); }
    HeldTcpPort(const HeldTcpPort&) = delete;
    HeldTcpPort& operator=(const HeldTcpPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(EndpointUpdateWebSocketTest, AReaddressedPortGetsItsListenerBack) {
    fakeLibrary() = {};
    const HeldTcpPort held;
    const int port = held.port();
    ASSERT_NE(port, 0);
    std::mutex lock;
    std::vector<std::string> lines;
    vexitra::websocket::WebSocketHub hub("127.0.0.1", {}, [&](const std::string& line) {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(line);
    });
    vexitra::DeviceLibrary library(servicetest::fakeEntryPoints());
    vexitra::TouchService service(library, vexitra::websocket::publisherFactory(hub));
    fakeLibrary().frames = {tuioFrame(1, static_cast<std::uint16_t>(port), "127.0.0.1")};
    testing::internal::CaptureStdout();
    service.enumerateEndpoints();
    service.startPublishers();
    fakeLibrary().frames = {tuioFrame(1, static_cast<std::uint16_t>(port), "127.0.0.2")};
    service.updateEndpoints(vexitra::readDeviceSnapshot(library));
    service.attachStartedEndpoints(true);
    fakeLibrary().frames = {};
    service.updateEndpoints(vexitra::readDeviceSnapshot(library));
    service.attachStartedEndpoints(true);
    fakeLibrary().frames = {tuioFrame(1, static_cast<std::uint16_t>(port), "127.0.0.1")};
    service.updateEndpoints(vexitra::readDeviceSnapshot(library));
    service.attachStartedEndpoints(true);
    testing::internal::GetCapturedStdout();

    const std::string listening = "[WebSocket] listening on ws://127.0.0.1:" + std::to_string(port) + "/";
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(lines, std::vector<std::string>(3, listening));
}

}  // namespace
