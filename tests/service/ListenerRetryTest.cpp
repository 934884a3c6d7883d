// A WebSocket listener whose port another program holds is tried again at
// later readings: quietly while the port stays taken, told once it binds.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/TcpSocket.h"
#include "service/websocket/WebSocketHub.h"
#include "service/websocket/WebSocketPublisher.h"

namespace ws = vexitra::websocket;

namespace {

class ListenerRetryTest : public ::testing::Test {
protected:
    std::vector<std::string> takeLines() {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }
    bool portFree(int port) {
        int error = 0;
        return platform::TcpListener::open("127.0.0.1", port, error) != nullptr;
    }

    std::mutex lock;
    std::vector<std::string> lines;
    ws::WebSocketHub hub{"127.0.0.1", {}, [this](const std::string& line) {
                             std::lock_guard<std::mutex> hold(lock);
                             lines.push_back(line);
                         }};
};

TEST_F(ListenerRetryTest, APortTakenByAnotherProgramListensOnceItIsFree) {
    int error = 0;
    auto other = platform::TcpListener::open("127.0.0.1", 0, error);
    ASSERT_NE(other, nullptr);
    const int port = other->port();
    testing::internal::CaptureStdout();
    auto publisher = ws::publisherFactory(hub)("127.0.0.1", port);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(publisher, nullptr);
    const std::vector<std::string> refused = takeLines();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].rfind("[WebSocket] cannot listen on 127.0.0.1:" + std::to_string(port), 0), 0u);

    // Still taken: tried, and not a word.
    ws::retryMissingListeners(hub, "127.0.0.1");
    ws::retryMissingListeners(hub, "127.0.0.1");
    EXPECT_TRUE(takeLines().empty());

    other.reset();
    ws::retryMissingListeners(hub, "127.0.0.1");
    EXPECT_EQ(takeLines(),
              std::vector<std::string>{"[WebSocket] listening on ws://127.0.0.1:" + std::to_string(port) + "/"});
    EXPECT_FALSE(portFree(port)) << "the hub listens there now";
    // Back for good: later readings leave it alone.
    ws::retryMissingListeners(hub, "127.0.0.1");
    EXPECT_TRUE(takeLines().empty());

    // The publisher's listener goes with it.
    publisher.reset();
    ASSERT_TRUE(hub.settle(5000));
    EXPECT_TRUE(portFree(port));
}

TEST_F(ListenerRetryTest, APublisherThatWentIsNotTriedAgain) {
    int error = 0;
    auto other = platform::TcpListener::open("127.0.0.1", 0, error);
    ASSERT_NE(other, nullptr);
    const int port = other->port();
    testing::internal::CaptureStdout();
    ws::publisherFactory(hub)("127.0.0.1", port).reset();
    testing::internal::GetCapturedStdout();
    takeLines();
    other.reset();
    ws::retryMissingListeners(hub, "127.0.0.1");
    EXPECT_TRUE(takeLines().empty());
    EXPECT_TRUE(portFree(port));
}

}  // namespace
