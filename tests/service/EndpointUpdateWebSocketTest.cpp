// Endpoints that come, go and change their address while the service also
// serves WebSocket clients: each endpoint's listener comes and goes with it.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "devicelib/DeviceLibrary.h"
#include "platform/TcpSocket.h"
#include "service/DeviceSnapshot.h"
#include "service/TouchService.h"
#include "service/websocket/WebSocketHub.h"
#include "service/websocket/WebSocketPublisher.h"

using servicetest::fakeLibrary;
using servicetest::tuioFrame;

namespace {

int freeTcpPort() {
    int error = 0;
    auto listener = platform::TcpListener::open("127.0.0.1", 0, error);
    return listener ? listener->port() : 0;
}

TEST(EndpointUpdateWebSocketTest, AReaddressedPortGetsItsListenerBack) {
    fakeLibrary() = {};
    const int port = freeTcpPort();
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
