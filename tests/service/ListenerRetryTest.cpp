// A WebSocket listener whose port another program holds is tried again at
// later readings: quietly while the port stays taken, told once it binds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/TcpSocket.h"
#include "service/ServiceOptions.h"
#include "service/TuioOutputs.h"
#include "service/websocket/WebSocketHub.h"
#include "service/websocket/WebSocketPublisher.h"

namespace ws = vexitra::websocket;

namespace {

class ListenerRetryTest : public ::testing::Test {
protected:
    // Swapping under the lock empties the shared list, so each call returns what was logged since
    // the previous one and a check covers a single step.
    std::vector<std::string> takeLines() {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }
    // Probes by binding the port itself. The listener is a temporary that ends with the statement,
    // so the probe does not keep the port it found free.
    bool portFree(int port) {
        int error = 0;
        return platform::TcpListener::open("127.0.0.1", port, error) != nullptr;
    }

    std::mutex lock;
    std::vector<std::string> lines;
    // Declared last, so it is destroyed first: its callback uses the lock and the lines, which
    // must outlive it.
    ws::WebSocketHub hub{"127.0.0.1", {}, [this](const std::string& line) {
                             std::lock_guard<std::mutex> hold(lock);
                             lines.push_back(line);
                         }};
};

// The plain publishers and those of --tuio-version / --tuio-copy (which
// wrap each port's sink the way the service does) alike.
TEST_F(ListenerRetryTest, APortTakenByAnotherProgramListensOnceItIsFree) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TUIO::TuioPublisher>(ws::WebSocketHub&, int port)> make;
    };
    const Case cases[] = {
        {"plain", [](ws::WebSocketHub& h, int port) { return ws::publisherFactory(h)("127.0.0.1", port); }},
        {"TUIO 2.0 outputs",
         [](ws::WebSocketHub& h, int port) {
             vexitra::ServiceOptions options;
             options.tuioVersion = vexitra::TuioVersion::V2_0;
             // Static, so the outputs are still there after this lambda returns, while the loop
             // below uses the publisher made from them.
             static std::vector<std::unique_ptr<vexitra::TuioOutputs>> keep;
             keep.push_back(std::make_unique<vexitra::TuioOutputs>(
                 options, [&h](std::unique_ptr<TUIO::DatagramSink> udp, int p) -> std::unique_ptr<TUIO::DatagramSink> {
                     return ws::fanOutSink(h, std::move(udp), p);
                 }));
             return keep.back()->makePublisher("127.0.0.1", port);
         }},
    };
    for (const Case& c : cases) {
        int error = 0;
        // Port 0 lets the system choose a free port, which port() then tells. As long as this
        // listener lives, the hub cannot bind there.
        auto other = platform::TcpListener::open("127.0.0.1", 0, error);
        ASSERT_NE(other, nullptr);
        const int port = other->port();
        testing::internal::CaptureStdout();
        auto publisher = c.make(hub, port);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(publisher, nullptr) << c.name;
        const std::vector<std::string> refused = takeLines();
        // One refusal gives exactly one line. Its start alone is compared, so whatever follows the
        // port number may vary.
        ASSERT_EQ(refused.size(), 1u) << c.name;
        EXPECT_EQ(refused[0].rfind("[WebSocket] cannot listen on 127.0.0.1:" + std::to_string(port), 0), 0u)
            << c.name;

        // Still taken: tried, and not a word.
        ws::retryMissingListeners(hub, "127.0.0.1");
        // A second try shows that the silence lasts, not just that the first retry was quiet.
        ws::retryMissingListeners(hub, "127.0.0.1");
        EXPECT_TRUE(takeLines().empty()) << c.name;

        // Frees the port, so the next retry is the first that can succeed, and it must say so in
        // exactly one line.
        other.reset();
        ws::retryMissingListeners(hub, "127.0.0.1");
        EXPECT_EQ(takeLines(),
                  std::vector<std::string>{"[WebSocket] listening on ws://127.0.0.1:" + std::to_string(port) + "/"})
            << c.name;
        EXPECT_FALSE(portFree(port)) << c.name << ": the hub listens there now";
        // Back for good: later readings leave it alone.
        ws::retryMissingListeners(hub, "127.0.0.1");
        EXPECT_TRUE(takeLines().empty()) << c.name;

        // The publisher's listener goes with it.
        publisher.reset();
        // The port is probed after the hub has settled. If settle returns false the test stops
        // here, since the probe would then prove nothing.
        ASSERT_TRUE(hub.settle(5000));
        EXPECT_TRUE(portFree(port)) << c.name;
    }
}

TEST_F(ListenerRetryTest, APublisherThatWentIsNotTriedAgain) {
    int error = 0;
    auto other = platform::TcpListener::open("127.0.0.1", 0, error);
    ASSERT_NE(other, nullptr);
    const int port = other->port();
    testing::internal::CaptureStdout();
    // The publisher is made and dropped in one statement while the port is still taken, so nobody
    // wants the port by the time it comes free.
    ws::publisherFactory(hub)("127.0.0.1", port).reset();
    testing::internal::GetCapturedStdout();
    // Drops the lines logged so far, so the check below sees the retry alone.
    takeLines();
    other.reset();
    ws::retryMissingListeners(hub, "127.0.0.1");
    EXPECT_TRUE(takeLines().empty());
    // No line logged could also mean a silent bind, so the port itself is probed too.
    EXPECT_TRUE(portFree(port));
}

}  // namespace
