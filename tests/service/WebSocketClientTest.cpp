// One connection's state machine over a local socket pair: what a client can
// make the service keep for it is bounded, whatever it sends or leaves unread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/TcpSocket.h"
#include "service/websocket/CursorMirror.h"
#include "service/websocket/OriginPolicy.h"
#include "service/websocket/WebSocketClient.h"
#include "service/websocket/WebSocketFrame.h"

namespace ws = vexitra::websocket;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes maskedFrame(std::uint8_t first, const std::string& payload) {
    Bytes frame{first, static_cast<std::uint8_t>(0x80 | payload.size())};
    const std::uint8_t key[4] = {9, 8, 7, 6};
    frame.insert(frame.end(), key, key + 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame.push_back(static_cast<std::uint8_t>(payload[i] ^ key[i & 3]));
    return frame;
}

ws::SharedFrame bundle(std::size_t size, std::uint8_t tag) {
    Bytes payload(size, tag);
    return std::make_shared<const Bytes>(ws::makeFrame(ws::Opcode::Binary, payload.data(), size));
}

// A client on one end of a socket pair, opened; the test is the peer on the
// other end. The service's side has the smallest send buffer the system gives.
class WebSocketClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        const int small = 1;
        ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
        ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
        peer_ = ends[1];
        client = std::make_unique<ws::WebSocketClient>(
            std::make_unique<platform::TcpConnection>(static_cast<platform::NativeSocket>(ends[0]),
                                                      "peer"),
            0);
        send(std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                         "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"));
        ASSERT_EQ(read(), ws::WebSocketClient::Event::Opened);
        ASSERT_EQ(client->phase(), ws::WebSocketClient::Phase::Open);
        serve(0);
        // The 101 answer and the catch-up bundle.
        const std::string head = takeAll();
        ASSERT_EQ(head.rfind("HTTP/1.1 101 ", 0), 0u);
        ASSERT_FALSE(client->hasOutput());
    }
    void TearDown() override { ::close(peer_); }

    void send(const std::string& bytes) {
        ASSERT_EQ(::send(peer_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    void send(const Bytes& bytes) {
        ASSERT_EQ(::send(peer_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    ws::WebSocketClient::Event read() {
        return client->readAvailable(0, {false, mirror, rules});
    }
    // Writes what the socket takes, until it takes no more.
    void serve(std::uint64_t nowMs) {
        for (int i = 0; i < 100 && client->hasOutput(); ++i) client->flush(nowMs);
    }
    // Everything the service's side has written so far.
    std::string takeAll() {
        std::string got;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
            if (n <= 0) return got;
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Reads and serves in turn until both sides are drained: what the peer
    // got, as frames (first byte and payload).
    std::vector<std::pair<std::uint8_t, std::string>> drainFrames() {
        std::string stream;
        for (int i = 0; i < 1000; ++i) {
            serve(0);
            const std::string more = takeAll();
            if (more.empty() && !client->hasOutput()) break;
            stream += more;
        }
        std::vector<std::pair<std::uint8_t, std::string>> frames;
        std::size_t at = 0;
        while (at + 2 <= stream.size()) {
            std::size_t length = static_cast<std::uint8_t>(stream[at + 1]) & 0x7F;
            std::size_t header = 2;
            if (length == 126) {
                length = static_cast<std::uint8_t>(stream[at + 2]) << 8 |
                         static_cast<std::uint8_t>(stream[at + 3]);
                header = 4;
            }
            frames.emplace_back(static_cast<std::uint8_t>(stream[at]),
                                stream.substr(at + header, length));
            at += header + length;
        }
        return frames;
    }

    ws::CursorMirror mirror;
    ws::OriginRules rules;
    std::unique_ptr<ws::WebSocketClient> client;
    int peer_ = -1;
};

TEST_F(WebSocketClientTest, APingFloodKeepsOnePongWaitingTheNewest) {
    // Pings are read as they come while the peer reads nothing: one pong
    // waits at most, each new ping's replacing the last.
    constexpr int kPings = 2000;
    for (int i = 0; i < kPings; ++i) {
        send(maskedFrame(0x89, "ping " + std::to_string(i)));
        if (i % 50 == 49) {
            read();
            serve(0);
        }
    }
    read();
    const auto frames = drainFrames();
    ASSERT_FALSE(frames.empty());
    for (const auto& frame : frames) EXPECT_EQ(frame.first, 0x8A);
    EXPECT_LT(frames.size(), static_cast<std::size_t>(kPings) / 10);
    EXPECT_EQ(frames.back().second, "ping " + std::to_string(kPings - 1));
    // Once the pong is out, the client is read again.
    EXPECT_TRUE(client->wantsRead());
}

TEST_F(WebSocketClientTest, AFullQueueDropsTheOldestKeepsTheNewestAndStopsReading) {
    struct Case {
        const char* what;
        ws::WebSocketClient::QueueLimit limit;
        std::size_t bundleSize;
        std::size_t kept;  // bundles still waiting after 40 were queued
    } cases[] = {
        {"by count", {8, 1 << 20}, 100, 8},
        {"by bytes", {256, 5000}, 996, 5},  // 1000-byte frames: five fit in 5000
        {"a bundle larger than the bound is still kept", {256, 100}, 996, 1},
    };
    for (const Case& c : cases) {
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        // The socket is full: nothing more leaves.
        while (true) {
            client->enqueue(bundle(4000, 0xEE), {1 << 20, 1 << 30}, 0);
            client->flush(0);
            if (client->queuedBytes() > 0) break;
        }
        serve(0);
        std::size_t dropped = client->enqueue(bundle(c.bundleSize, 0), c.limit, 0);
        for (std::uint8_t tag = 1; tag < 40; ++tag)
            dropped += client->enqueue(bundle(c.bundleSize, tag), c.limit, 0);
        EXPECT_LE(client->queuedBytes(), std::max<std::size_t>(c.limit.bytes, c.bundleSize + 4))
            << c.what;
        EXPECT_FALSE(client->wantsRead()) << c.what;
        // What arrives after the filler: the last bundles, oldest first, the newest at the end.
        const auto frames = drainFrames();
        std::vector<std::uint8_t> tags;
        for (const auto& frame : frames)
            if (frame.second.size() == c.bundleSize)
                tags.push_back(static_cast<std::uint8_t>(frame.second[0]));
        ASSERT_EQ(tags.size(), c.kept) << c.what;
        for (std::size_t i = 0; i < tags.size(); ++i)
            EXPECT_EQ(tags[i], 40 - c.kept + i) << c.what;
        EXPECT_GE(dropped, 40 - c.kept) << c.what;
        EXPECT_TRUE(client->wantsRead()) << c.what;
    }
}

TEST_F(WebSocketClientTest, OnlyAWholeFrameCountsAsProgress) {
    // A client that takes a few bytes now and then is as good as one that
    // takes none: the stall clock runs from the last frame it took whole.
    const auto big = bundle(60000, 7);
    client->enqueue(big, {16, 1 << 20}, 1000);
    client->flush(1000);
    ASSERT_TRUE(client->hasOutput());
    char some[4096];
    for (std::uint64_t now = 2000; now <= 5000; now += 1000) {
        ASSERT_GT(::recv(peer_, some, sizeof some, 0), 0);
        client->flush(now);
        EXPECT_EQ(client->lastProgressMs(), 1000u) << now;
    }
    takeAll();
    for (int i = 0; i < 100 && client->hasOutput(); ++i) {
        client->flush(6000);
        takeAll();
    }
    EXPECT_FALSE(client->hasOutput());
    EXPECT_EQ(client->lastProgressMs(), 6000u);

    // Behind and losing bundles, a client that takes whole ones is still
    // not keeping up, until it has caught up.
    for (std::uint8_t tag = 0; tag < 20; ++tag) client->enqueue(bundle(3000, tag), {4, 1 << 20}, 7000);
    client->flush(7000);
    for (std::uint64_t now = 8000; now <= 9000; now += 1000) {
        ASSERT_GT(::recv(peer_, some, sizeof some, 0), 0);
        client->flush(now);
        EXPECT_EQ(client->lastProgressMs(), 7000u) << now;
    }
    for (int i = 0; i < 100 && client->hasOutput(); ++i) {
        takeAll();
        client->flush(10000);
    }
    EXPECT_EQ(client->lastProgressMs(), 10000u);
}

TEST_F(WebSocketClientTest, ThePortGoingAwaySendsWhatWaitsThenACloseThenEnds) {
    client->enqueue(bundle(10, 1), {16, 1 << 20}, 0);
    client->goAway();
    // Nothing queued after the goodbye.
    EXPECT_EQ(client->enqueue(bundle(10, 2), {16, 1 << 20}, 0), 0u);
    const auto frames = drainFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], std::make_pair(std::uint8_t{0x82}, std::string(10, '\x01')));
    EXPECT_EQ(frames[1], std::make_pair(std::uint8_t{0x88}, std::string("\x03\xe9", 2)));
    EXPECT_EQ(client->phase(), ws::WebSocketClient::Phase::Lingering);
}

}  // namespace
