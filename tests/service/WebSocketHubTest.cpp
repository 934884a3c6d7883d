#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ServiceTestSupport.h"
#include "service/TuioEndpoint.h"
#include "service/tuio/Tuio2Stream.h"
#include "service/tuio/TuioPublisher.h"
#include "service/websocket/WebSocketHub.h"
#include "service/websocket/WebSocketPublisher.h"

namespace ws = vexitra::websocket;
using Bytes = std::vector<std::uint8_t>;

namespace {

const char* const kKey = "dGhlIHNhbXBsZSBub25jZQ==";

std::string upgradeRequest() {
    return std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                       "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: ") +
           kKey + "\r\n\r\n";
}

// A blocking loopback client with a read time-out, as a test peer.
class Peer {
public:
    explicit Peer(int port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        timeval timeout{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Peer() { ::close(fd_); }
    bool connected() const { return connected_; }

    void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void send(const Bytes& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void endSending() { ::shutdown(fd_, SHUT_WR); }

    // The HTTP answer up to its blank line; empty on time-out or end.
    std::string head() {
        std::string text;
        char c;
        while (text.size() < 4 || text.compare(text.size() - 4, 4, "\r\n\r\n") != 0) {
            if (::recv(fd_, &c, 1, 0) != 1) return {};
            text += c;
        }
        return text;
    }
    // One server frame: its first byte and payload. False on time-out or end.
    bool frame(std::uint8_t& first, Bytes& payload) {
        std::uint8_t h[2];
        if (!exactly(h, 2)) return false;
        first = h[0];
        std::uint64_t n = h[1] & 0x7F;
        if (h[1] & 0x80) return false;  // servers never mask
        if (n >= 126) {
            std::uint8_t e[8];
            const std::size_t k = n == 126 ? 2 : 8;
            if (!exactly(e, k)) return false;
            n = 0;
            for (std::size_t i = 0; i < k; ++i) n = (n << 8) | e[i];
        }
        payload.assign(n, 0);
        return n == 0 || exactly(payload.data(), n);
    }
    Bytes binary() {
        std::uint8_t first = 0;
        Bytes payload;
        if (!frame(first, payload) || first != 0x82) return {};
        return payload;
    }
    // True when the server has closed the connection (within the time-out).
    bool ended() {
        char c[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, c, sizeof c, 0);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
        }
    }

    // True when the other side has closed its socket for good: what is
    // written to it then comes back as a reset (waits up to 5 s).
    bool resetWhenWrittenTo() {
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (::send(fd_, "x", 1, MSG_NOSIGNAL) < 0) return errno == EPIPE || errno == ECONNRESET;
            char c;
            if (::recv(fd_, &c, 1, MSG_DONTWAIT) < 0 && errno == ECONNRESET) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    bool exactly(void* buffer, std::size_t size) {
        auto* p = static_cast<char*>(buffer);
        while (size > 0) {
            const ssize_t n = ::recv(fd_, p, size, 0);
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    int fd_;
    bool connected_ = false;
};

// A masked client frame.
Bytes clientFrame(std::uint8_t first, const std::string& payload, bool masked = true) {
    Bytes frame{first, static_cast<std::uint8_t>((masked ? 0x80 : 0) | payload.size())};
    const std::uint8_t key[4] = {1, 2, 3, 4};
    frame.reserve(2 + sizeof key + payload.size());
    if (masked) frame.insert(frame.end(), key, key + 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame.push_back(static_cast<std::uint8_t>(payload[i] ^ (masked ? key[i & 3] : 0)));
    return frame;
}

std::uint64_t steadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

class WebSocketHubTest : public ::testing::Test {
protected:
    ws::HubLimits limits() {
        ws::HubLimits l;
        l.handshakeTimeoutMs = 300;
        l.stallTimeoutMs = 500;
        l.lingerMs = 300;
        return l;
    }
    void startHub(const ws::HubLimits& l, ws::WebSocketHub::Clock clock = {}) {
        hub = std::make_unique<ws::WebSocketHub>(
            "127.0.0.1", l,
            [this](const std::string& line) {
                std::lock_guard<std::mutex> guard(logLock);
                log.push_back(line);
                logChanged.notify_all();
            },
            std::move(clock));
    }
    void SetUp() override { restart(limits()); }
    // A new hub with these limits and one port on it, the console emptied.
    void restart(const ws::HubLimits& l, ws::WebSocketHub::Clock clock = {}) {
        port.reset();
        hub.reset();
        {
            std::lock_guard<std::mutex> guard(logLock);
            log.clear();
        }
        startHub(l, std::move(clock));
        port = hub->openPort(0);
        ASSERT_NE(port, nullptr);
    }
    // How many console lines hold this text.
    std::size_t lines(const std::string& part) {
        std::lock_guard<std::mutex> guard(logLock);
        std::size_t n = 0;
        for (const std::string& line : log) n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    bool logged(const std::string& part, int seconds = 5) {
        std::unique_lock<std::mutex> guard(logLock);
        return logChanged.wait_for(guard, std::chrono::seconds(seconds), [&] {
            for (const std::string& line : log)
                if (line.find(part) != std::string::npos) return true;
            return false;
        });
    }
    // Connects, completes the handshake and answers the catch-up bundle.
    Bytes open(Peer& peer) {
        EXPECT_TRUE(peer.connected());
        peer.send(upgradeRequest());
        EXPECT_EQ(peer.head(), "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Accept: "
                               "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
        return peer.binary();
    }

    void publishFastThenOnceMore(bool paced);

    std::mutex logLock;
    std::condition_variable logChanged;
    std::vector<std::string> log;
    std::unique_ptr<ws::WebSocketHub> hub;
    std::unique_ptr<ws::WebSocketPort> port;
};

TEST_F(WebSocketHubTest, ClientGetsThePresentThenEveryBundleUnchanged) {
    // A publisher whose bundles go to the port, as in the service.
    vexitra::TuioEndpoint endpoint("127.0.0.1", port->port());
    auto sinkPort = std::move(port);
    auto capture = std::make_shared<servicetest::Capture>();
    struct Both : TUIO::DatagramSink {
        servicetest::CaptureSink capture;
        ws::FanOutSink fanOut;
        Both(std::shared_ptr<servicetest::Capture> c, std::unique_ptr<ws::WebSocketPort> p)
            : capture(std::move(c)), fanOut(nullptr, std::move(p)) {}
        void send(const char* d, std::size_t n) override {
            capture.send(d, n);
            fanOut.send(d, n);
        }
    };
    const int number = sinkPort->port();
    endpoint.attachPublisher(std::make_unique<TUIO::TuioPublisher>(
        "127.0.0.1", number, std::make_unique<Both>(capture, std::move(sinkPort)),
        TUIO::TouchTime::fromMilliseconds(6000000)));
    TUIO::TuioPublisher& publisher = *endpoint.publisher();
    auto frame = [&](std::uint64_t ms, auto touches) { servicetest::publishFrame(publisher, ms, touches); };
    frame(7000, [&] { endpoint.touchDown(1, 0.25f, 0.5f); });

    // A finger is held: the late client sees it at once.
    Peer peer(number);
    const Bytes catchUp = open(peer);
    EXPECT_EQ(servicetest::describe(catchUp),
              "/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.25 0.5 0 0 0 | /tuio/2Dcur fseq -1");
    ASSERT_TRUE(logged("client 127.0.0.1:"));

    capture->datagrams.clear();
    frame(7100, [&] { endpoint.touchMove(1, 0.5f, 0.5f); });
    frame(7200, [&] {
        for (int finger = 2; finger <= 41; ++finger) endpoint.touchDown(finger, 0.01f * finger, 0.25f);
    });
    frame(7300, [&] { endpoint.touchUp(1); });
    ASSERT_GE(capture->datagrams.size(), 4u);
    for (const auto& datagram : capture->datagrams) EXPECT_EQ(peer.binary(), datagram);
}

// Publishes as fast as it may for 300 ms to a port with two clients (one of
// them chatty, so that the hub stays awake, and a hub that dawdles over its
// clock, so that bundles pile up in the hand-over queue between direct
// writes), then once more after a pause. Whatever arrives must keep its
// order, and the last bundle must reach both clients.
void WebSocketHubTest::publishFastThenOnceMore(bool paced) {
    for (const std::size_t direct : {std::size_t{0}, std::size_t{64}}) {
        SCOPED_TRACE("directWriteClients " + std::to_string(direct));
        const auto started = std::chrono::steady_clock::now();
        ws::HubLimits l = limits();
        l.directWriteClients = direct;
        l.clientQueueBundles = 8192;
        // The hub's threads dawdle over their clock, while they hold the
        // clients: bundles pile up in the hand-over queue behind their back.
        // Unpaced, the first look at the clock once publishing is under way
        // waits until the touch path has handed over more than the queue
        // holds, so that it overflows however the threads are scheduled.
        struct Stall {
            std::atomic<std::uint64_t> published{0};
            std::atomic<bool> pending{false};
        };
        const auto stall = std::make_shared<Stall>();
        stall->pending.store(!paced);
        const std::size_t overflowAt = l.handOverBundles + 1;
        const std::thread::id publishing = std::this_thread::get_id();
        restart(l, [publishing, stall, overflowAt] {
            if (std::this_thread::get_id() == publishing) return steadyMs();
            std::this_thread::sleep_for(std::chrono::microseconds(30));
            const std::uint64_t seen = stall->published.load();
            if (seen > 0 && stall->pending.exchange(false)) {
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (stall->published.load() < seen + overflowAt &&
                       std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            return steadyMs();
        });

        Peer chatty(port->port());
        Peer quiet(port->port());
        open(chatty);
        open(quiet);
        // Fast for a while: client queues may overflow and drop bundles, but
        // what arrives must keep its order. The last one comes after a pause,
        // so that nothing is full then.
        constexpr std::uint32_t kLast = 0xFFFFFFFFu;
        auto reading = [](Peer& peer, std::vector<std::uint32_t>& got) {
            return std::thread([&peer, &got] {
                for (;;) {
                    const Bytes b = peer.binary();
                    if (b.size() != 4) return;
                    got.push_back(std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                  std::uint32_t{b[2]} << 8 | b[3]);
                    if (got.back() == kLast) return;
                }
            });
        };
        std::vector<std::uint32_t> gotChatty, gotQuiet;
        std::thread readChatty = reading(chatty, gotChatty);
        std::thread readQuiet = reading(quiet, gotQuiet);
        std::atomic<bool> chatting{true};
        std::thread chatter([&] {
            while (chatting.load()) {
                chatty.send(clientFrame(0x81, "ignored"));
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        auto publish = [&](std::uint32_t n) {
            const char bundle[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                                    static_cast<char>(n >> 8), static_cast<char>(n)};
            port->publish(bundle, sizeof bundle);
            stall->published.fetch_add(1);
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        for (std::uint32_t n = 0; std::chrono::steady_clock::now() < until; ++n) {
            publish(n);
            if (paced && n % 8 == 7) std::this_thread::sleep_for(std::chrono::microseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        publish(kLast);
        readChatty.join();
        readQuiet.join();
        chatting.store(false);
        chatter.join();
        for (const std::vector<std::uint32_t>* got : {&gotChatty, &gotQuiet}) {
            ASSERT_FALSE(got->empty());
            EXPECT_EQ(got->back(), kLast);
            for (std::size_t i = 1; i < got->size(); ++i)
                ASSERT_LT((*got)[i - 1], (*got)[i]) << "at " << i;
        }
        // Unpaced, the hand-over queue must really have overflowed, or the
        // test would not show what it is about. The hub's thread tells it at
        // its next round, which may come only once the flood is over.
        if (!paced) {
            EXPECT_TRUE(logged("hand-over queue full"));
        }
        // Drops on the hand-over are told at most once a second.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count();
        std::lock_guard<std::mutex> guard(logLock);
        long told = 0;
        for (const std::string& line : log)
            told += line.find("hand-over queue full") != std::string::npos ? 1 : 0;
        EXPECT_LE(told, 1 + seconds);
    }
}

TEST_F(WebSocketHubTest, EachClientGetsEveryBundleInOrderWhoeverWritesIt) {
    // Bundles are written from the touch path while the hub sleeps and the
    // port has few clients, by the hub's thread otherwise: none may overtake
    // another. Paced so that the hand-over queue seldom overflows.
    publishFastThenOnceMore(true);
}

TEST_F(WebSocketHubTest, AFullHandOverQueueDropsBundlesButStallsNoClient) {
    // Unpaced, the touch path outruns the hub and the hand-over queue
    // overflows: bundles are dropped there, and the clients must go on
    // receiving what comes after.
    publishFastThenOnceMore(false);
}

TEST_F(WebSocketHubTest, AFullHandOverQueueKeepsTheNewestBundles) {
    // The hub is held at its work (in its clock, with the clients locked),
    // so that neither it nor its writer takes anything off the hand-over
    // queue while more bundles come than it holds. The last one, which may
    // be the last for a long while, must still reach every client once the
    // hub goes on; the oldest make room and are counted.
    for (const std::size_t direct : {std::size_t{0}, std::size_t{64}}) {
        SCOPED_TRACE("directWriteClients " + std::to_string(direct));
        ws::HubLimits l = limits();
        l.directWriteClients = direct;
        l.handOverBundles = 64;
        l.clientQueueBundles = 1024;
        // Shared with the hub's clock, which may outlive a failed round.
        struct Gate {
            std::mutex lock;
            std::condition_variable changed;
            bool closed = false;
            bool held = false;
        };
        const auto gate = std::make_shared<Gate>();
        const std::thread::id publishing = std::this_thread::get_id();
        restart(l, [gate, publishing] {
            if (std::this_thread::get_id() != publishing) {
                std::unique_lock<std::mutex> guard(gate->lock);
                gate->held = gate->closed;
                gate->changed.notify_all();
                gate->changed.wait(guard, [&] { return !gate->closed; });
                gate->held = false;
            }
            return steadyMs();
        });
        Peer first(port->port());
        Peer second(port->port());
        open(first);
        open(second);
        ASSERT_TRUE(logged("connected"));

        // A client frame wakes the hub, which then stops in its clock.
        {
            std::lock_guard<std::mutex> guard(gate->lock);
            gate->closed = true;
        }
        first.send(clientFrame(0x81, "wake"));
        {
            std::unique_lock<std::mutex> guard(gate->lock);
            const bool held = gate->changed.wait_for(guard, std::chrono::seconds(5),
                                                     [&] { return gate->held; });
            gate->closed = held;
            gate->changed.notify_all();
            ASSERT_TRUE(held);
        }
        constexpr std::uint32_t kBundles = 100;
        for (std::uint32_t n = 0; n < kBundles; ++n) {
            const char bundle[4] = {0, 0, static_cast<char>(n >> 8), static_cast<char>(n)};
            port->publish(bundle, sizeof bundle);
        }
        {
            std::lock_guard<std::mutex> guard(gate->lock);
            gate->closed = false;
        }
        gate->changed.notify_all();

        for (Peer* peer : {&first, &second}) {
            for (std::uint32_t n = kBundles - l.handOverBundles; n < kBundles; ++n) {
                const Bytes b = peer->binary();
                ASSERT_EQ(b.size(), 4u) << "bundle " << n;
                ASSERT_EQ(std::uint32_t{b[2]} << 8 | b[3], n);
            }
        }
        EXPECT_TRUE(logged("[WebSocket] bundles dropped, hand-over queue full: " +
                           std::to_string(kBundles - l.handOverBundles)));
    }
}

TEST_F(WebSocketHubTest, PingsAreAnsweredAndACloseEndsTheConnection) {
    Peer peer(port->port());
    open(peer);
    peer.send(clientFrame(0x81, "hello, ignored"));
    peer.send(clientFrame(0x89, "are you there"));
    std::uint8_t first = 0;
    Bytes payload;
    ASSERT_TRUE(peer.frame(first, payload));
    EXPECT_EQ(first, 0x8A);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), "are you there");

    peer.send(clientFrame(0x88, std::string("\x03\xe8", 2)));
    ASSERT_TRUE(peer.frame(first, payload));
    EXPECT_EQ(first, 0x88);
    EXPECT_EQ(payload, (Bytes{0x03, 0xe8}));
    EXPECT_TRUE(peer.ended());
}

TEST_F(WebSocketHubTest, RequestsThatOpenNoStreamAreAnsweredAndClosed) {
    ws::HubLimits l = limits();
    l.dropReportMs = 0;  // every line told, none held back
    restart(l);
    Peer bystander(port->port());
    open(bystander);
    const auto request = [](const std::string& lines) {
        return "GET / HTTP/1.1\r\n" + lines + "\r\n";
    };
    const std::string upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
                                std::string(kKey) + "\r\n";
    const struct {
        const char* what;
        std::string request;
        const char* answer;  // the start of the answer's head
        const char* line;    // what the console says
    } cases[] = {
        {"no Host: no request at all", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n",
         "HTTP/1.1 400 Bad Request\r\n", "sent no WebSocket request (400)"},
        {"the page", request("Host: 127.0.0.1\r\n"), "HTTP/1.1 200 OK\r\n", "answered 200"},
        {"another path", "GET /other HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "HTTP/1.1 404 Not Found\r\n", "answered 404"},
        {"a page that is not this one",
         "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc",
         "HTTP/1.1 405 Method Not Allowed\r\n", "answered 405"},
        {"another protocol version",
         request("Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Version: 8\r\nSec-WebSocket-Key: " + std::string(kKey) + "\r\n"),
         "HTTP/1.1 426 Upgrade Required\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n",
         "asked for another WebSocket version (426)"},
        {"a foreign site's page",
         request("Host: 127.0.0.1\r\nOrigin: https://ads.evil.example\r\n" + upgrade),
         "HTTP/1.1 403 Forbidden\r\n",
         "refused (403), origin https://ads.evil.example is not allowed"},
        {"a sandboxed frame", request("Host: 127.0.0.1\r\nOrigin: null\r\n" + upgrade),
         "HTTP/1.1 403 Forbidden\r\n", "refused (403), origin null is not allowed"},
        {"a foreign host name (DNS rebinding)",
         request("Host: rebind.evil.example:3333\r\nOrigin: http://rebind.evil.example:3333\r\n" +
                 upgrade),
         "HTTP/1.1 403 Forbidden\r\n", "refused (403), host rebind.evil.example:3333"},
    };
    for (const auto& c : cases) {
        Peer peer(port->port());
        peer.send(c.request);
        EXPECT_EQ(peer.head().rfind(c.answer, 0), 0u) << c.what;
        EXPECT_TRUE(peer.ended()) << c.what;
        EXPECT_TRUE(logged(c.line)) << c.what;
    }
    // The page's own request, and a program's without Origin, get the stream.
    for (const char* origin : {"Origin: http://127.0.0.1:3333\r\n", ""}) {
        Peer peer(port->port());
        peer.send(request("Host: localhost:3333\r\n" + std::string(origin) + upgrade));
        EXPECT_EQ(peer.head().rfind("HTTP/1.1 101 ", 0), 0u) << origin;
    }
    // Whatever came, the first client is still served.
    port->publish("#bundle", 8);
    EXPECT_EQ(bystander.binary(), (Bytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0}));
}

TEST_F(WebSocketHubTest, TheOperatorsOriginsAreToldAtStartAndLetIn) {
    const std::string upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
                                std::string(kKey) + "\r\n\r\n";
    const struct {
        std::vector<std::string> allowed;
        const char* startLine;
        const char* origin;
        const char* answer;
    } cases[] = {
        {{"https://kiosk.example"},
         "[WebSocket] web pages accepted from this machine and from https://kiosk.example",
         "https://kiosk.example", "HTTP/1.1 101 "},
        {{"https://kiosk.example"}, nullptr, "https://other.example", "HTTP/1.1 403 "},
        {{"*"}, "[WebSocket] warning: every web page may connect", "https://other.example",
         "HTTP/1.1 101 "},
        {{}, nullptr, "https://kiosk.example", "HTTP/1.1 403 "},
    };
    for (const auto& c : cases) {
        ws::HubLimits l = limits();
        l.allowedOrigins = c.allowed;
        restart(l);
        if (c.startLine != nullptr) {
            EXPECT_TRUE(logged(c.startLine)) << c.origin;
        }
        if (c.allowed.empty()) {
            EXPECT_EQ(lines("web pages"), 0u);
        }
        Peer peer(port->port());
        peer.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + std::string(c.origin) + "\r\n" +
                  upgrade);
        EXPECT_EQ(peer.head().rfind(c.answer, 0), 0u) << c.origin;
    }
}

TEST_F(WebSocketHubTest, AClientThatEndsItsSideAfterItsRequestIsClosedOnceAnswered) {
    // With a long linger, a connection kept after its answer would read on
    // and drop what comes; one closed resets the sender. The hub dawdles
    // over its clock, so that the request and the end of the client's side
    // arrive together.
    ws::HubLimits l = limits();
    l.lingerMs = 60000;
    const std::thread::id testing = std::this_thread::get_id();
    restart(l, [testing] {
        if (std::this_thread::get_id() != testing)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return steadyMs();
    });
    Peer peer(port->port());
    peer.send(std::string("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    peer.endSending();
    EXPECT_EQ(peer.head().rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
    EXPECT_TRUE(peer.ended());
    EXPECT_TRUE(peer.resetWhenWrittenTo());
}

TEST_F(WebSocketHubTest, BadInputEndsOnlyThatConnection) {
    Peer bystander(port->port());
    open(bystander);

    {  // An unmasked frame: close 1002.
        Peer peer(port->port());
        open(peer);
        peer.send(clientFrame(0x82, "x", false));
        std::uint8_t first = 0;
        Bytes payload;
        ASSERT_TRUE(peer.frame(first, payload));
        EXPECT_EQ(first, 0x88);
        EXPECT_EQ(payload, (Bytes{0x03, 0xea}));
        EXPECT_TRUE(peer.ended());
        EXPECT_TRUE(logged("protocol error (1002)"));
    }
    {  // A head over 8 KiB: closed without an answer.
        Peer peer(port->port());
        peer.send("GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'));
        EXPECT_TRUE(peer.ended());
        EXPECT_TRUE(logged("request too large"));
    }
    {  // Silence: closed after the handshake time-out.
        Peer peer(port->port());
        peer.send(std::string("GET / HTTP/1.1\r\n"));
        EXPECT_TRUE(peer.ended());
        EXPECT_TRUE(logged("handshake not finished in time"));
    }
    // The first client is still served.
    port->publish("#bundle", 8);
    EXPECT_EQ(bystander.binary(), (Bytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0}));
}

TEST_F(WebSocketHubTest, ClientsBeyondTheLimitAreRefused) {
    ws::HubLimits l = limits();
    l.maxClients = 2;
    restart(l);
    Peer a(port->port()), b(port->port()), c(port->port());
    open(a);
    open(b);
    c.send(upgradeRequest());
    EXPECT_EQ(c.head().rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u);
    EXPECT_TRUE(c.ended());
    EXPECT_TRUE(logged("refused (503)"));
}

TEST_F(WebSocketHubTest, AClientThatDoesNotReadLosesBundlesAndIsClosed) {
    ws::HubLimits l = limits();
    l.clientQueueBundles = 4;
    l.sendBufferBytes = 4096;
    l.dropReportMs = 100;
    restart(l);

    Peer slow(port->port(), 4096);
    Peer reader(port->port());
    open(slow);
    open(reader);
    ASSERT_TRUE(logged("connected"));
    // Paced so that a client that reads keeps up; the slow one cannot.
    constexpr int kBundles = 300;
    std::vector<int> got;
    std::thread reading([&] {
        for (;;) {
            const Bytes b = reader.binary();
            if (b.size() != 1400) return;
            got.push_back(b[0] << 8 | b[1]);
            if (got.back() == kBundles - 1) return;
        }
    });
    for (int i = 0; i < kBundles; ++i) {
        std::string bundle(1400, 'b');
        bundle[0] = static_cast<char>(i >> 8);
        bundle[1] = static_cast<char>(i & 0xff);
        port->publish(bundle.data(), bundle.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reading.join();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kBundles));
    for (int i = 0; i < kBundles; ++i) EXPECT_EQ(got[i], i);
    EXPECT_TRUE(logged("bundles dropped for clients that do not read"));
    EXPECT_TRUE(logged("closed, not reading"));
    EXPECT_TRUE(slow.ended());
}

TEST_F(WebSocketHubTest, OutputLeftOverWhenTheSocketIsFullArrivesWholeAndInOrder) {
    // A client that reads late: its socket fills, bundles wait in its queue
    // and go out many to a write, the last of a write often cut short. The
    // stream must come out as the same frames, whole, in order, whoever
    // writes them.
    for (const std::size_t direct : {std::size_t{0}, std::size_t{64}}) {
        SCOPED_TRACE("directWriteClients " + std::to_string(direct));
        ws::HubLimits l = limits();
        l.directWriteClients = direct;
        l.clientQueueBundles = 4096;
        l.sendBufferBytes = 4096;
        l.stallTimeoutMs = 10000;
        restart(l);
        Peer late(port->port(), 4096);
        open(late);

        constexpr int kBundles = 1000;
        // Sizes across the short and the 16-bit length forms, bytes that
        // say which bundle they belong to.
        auto bundle = [](int i) {
            Bytes b(static_cast<std::size_t>(4 + (i * 37) % 600), static_cast<std::uint8_t>(i));
            b[0] = static_cast<std::uint8_t>(i >> 8);
            b[1] = static_cast<std::uint8_t>(i);
            return b;
        };
        for (int i = 0; i < kBundles; ++i) {
            const Bytes b = bundle(i);
            port->publish(reinterpret_cast<const char*>(b.data()), b.size());
        }
        for (int i = 0; i < kBundles; ++i) ASSERT_EQ(late.binary(), bundle(i)) << "bundle " << i;
    }
}

TEST_F(WebSocketHubTest, ClosingThePortEndsItsClientsAndABoundPortIsReported) {
    Peer peer(port->port());
    open(peer);
    EXPECT_EQ(hub->openPort(port->port()), nullptr);
    EXPECT_TRUE(logged("[WebSocket] cannot listen on 127.0.0.1:" + std::to_string(port->port())));
    const int number = port->port();
    port.reset();
    EXPECT_TRUE(peer.ended());
    // The port can be opened again once it is gone (the hub's thread closes
    // the listener right after the clients).
    for (int attempt = 0; attempt < 50 && !port; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        port = hub->openPort(number);
    }
    EXPECT_NE(port, nullptr);
}

TEST_F(WebSocketHubTest, APingOfTheLargestSizeGetsItsPong) {
    Peer peer(port->port());
    open(peer);
    const std::string payload(125, 'q');
    peer.send(clientFrame(0x89, payload));
    std::uint8_t first = 0;
    Bytes got;
    ASSERT_TRUE(peer.frame(first, got));
    EXPECT_EQ(first, 0x8A);
    EXPECT_EQ(std::string(got.begin(), got.end()), payload);
}

TEST_F(WebSocketHubTest, CloseCodesAreEchoedOnlyWhenValid) {
    const struct {
        const char* what;
        std::string body;
        Bytes answer;
    } cases[] = {
        {"an empty close, what ws.close() sends", "", {}},
        {"1000", std::string("\x03\xe8", 2), {0x03, 0xe8}},
        {"4000 with a reason", std::string("\x0f\xa0") + "done", {0x0f, 0xa0}},
        {"1005, which is never sent", std::string("\x03\xed", 2), {0x03, 0xea}},
        {"1000 with a reason that is no UTF-8", std::string("\x03\xe8\xfe", 3), {0x03, 0xea}},
    };
    for (const auto& c : cases) {
        Peer peer(port->port());
        open(peer);
        peer.send(clientFrame(0x88, c.body));
        std::uint8_t first = 0;
        Bytes payload;
        ASSERT_TRUE(peer.frame(first, payload)) << c.what;
        EXPECT_EQ(first, 0x88) << c.what;
        EXPECT_EQ(payload, c.answer) << c.what;
        EXPECT_TRUE(peer.ended()) << c.what;
    }
}

TEST_F(WebSocketHubTest, TheLastBundleOfAPortReachesEveryClientBeforeItsClose) {
    // More clients than the touch path writes to itself: the bundle goes
    // through the hand-over queue, and the port's removal right behind it
    // must not overtake it.
    constexpr int kClients = 6;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        restart(limits());
        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < kClients; ++i) {
            peers.push_back(std::make_unique<Peer>(port->port()));
            open(*peers.back());
        }
        const char goodbye[] = "empty alive";
        port->publish(goodbye, sizeof goodbye);
        port.reset();
        for (auto& peer : peers) {
            EXPECT_EQ(peer->binary(), Bytes(goodbye, goodbye + sizeof goodbye));
            std::uint8_t first = 0;
            Bytes payload;
            ASSERT_TRUE(peer->frame(first, payload));
            EXPECT_EQ(first, 0x88);
            EXPECT_EQ(payload, (Bytes{0x03, 0xe9}));  // 1001: going away
            EXPECT_TRUE(peer->ended());
        }
    }
}

TEST_F(WebSocketHubTest, ConnectionsAreCappedAndSilentHandshakesMakeRoom) {
    ws::HubLimits l = limits();
    l.maxHandshakes = 2;
    l.maxConnections = 4;
    l.handshakeTimeoutMs = 60000;
    l.dropReportMs = 0;
    restart(l);
    Peer open1(port->port());
    open(open1);
    // Two silent connections fill the handshakes; a third pushes out the
    // oldest, whose connection ends, and stays itself.
    Peer silent1(port->port()), silent2(port->port()), silent3(port->port());
    EXPECT_TRUE(silent1.ended());
    EXPECT_TRUE(logged("too many handshakes at once"));
    open(silent2);
    Peer silent4(port->port());
    // Four connections now (two open, two in their handshake): the next is
    // closed at once, and nobody else goes.
    Peer over(port->port());
    EXPECT_TRUE(over.ended());
    EXPECT_TRUE(logged("closed, the port has its connections"));
    EXPECT_EQ(lines("too many handshakes at once"), 1u);
    for (Peer* peer : {&silent3, &silent4}) open(*peer);
}

TEST_F(WebSocketHubTest, AnsweredConnectionsLingeringMakeRoomAtTheCap) {
    // Bad requests whose clients never close cannot hold the port: at the
    // cap, the oldest connection that only lingers goes for the newcomer.
    ws::HubLimits l = limits();
    l.maxConnections = 2;
    l.lingerMs = 60000;
    restart(l);
    Peer served(port->port());
    open(served);
    std::vector<std::unique_ptr<Peer>> answered;
    for (int i = 0; i < 3; ++i) {
        answered.push_back(std::make_unique<Peer>(port->port()));
        answered.back()->send(std::string("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        ASSERT_EQ(answered.back()->head().rfind("HTTP/1.1 404 ", 0), 0u) << i;
    }
    Peer newcomer(port->port());
    open(newcomer);
    EXPECT_EQ(lines("the port has its connections"), 0u);
    // Those that were made to go were reset; the open client is still served.
    EXPECT_TRUE(answered[0]->resetWhenWrittenTo());
    port->publish("on", 3);
    EXPECT_EQ(served.binary(), (Bytes{'o', 'n', 0}));
}

TEST_F(WebSocketHubTest, AnOpenClientWithNothingWaitingIsNeverClosedForBeingQuiet) {
    // The hub's clock jumps an hour ahead while the client reads nothing
    // because nothing comes; a second client's arrival makes the hub look
    // at the time.
    auto clock = std::make_shared<std::atomic<std::uint64_t>>(1000);
    restart(limits(), [clock] { return clock->load(); });
    Peer quiet(port->port());
    open(quiet);
    clock->store(1000 + 3600 * 1000);
    Peer other(port->port());
    open(other);
    port->publish("later", 6);
    EXPECT_EQ(quiet.binary(), (Bytes{'l', 'a', 't', 'e', 'r', 0}));
    EXPECT_EQ(lines("not reading"), 0u);
}

}  // namespace

namespace {

std::vector<std::vector<std::string>> messagesOf(const std::string& bundle) {
    std::vector<std::vector<std::string>> messages;
    std::size_t at = 0;
    while (at <= bundle.size()) {
        std::size_t end = bundle.find(" | ", at);
        if (end == std::string::npos) end = bundle.size();
        std::vector<std::string> tokens;
        std::size_t t = at;
        while (t < end) {
            std::size_t space = bundle.find(' ', t);
            if (space == std::string::npos || space > end) space = end;
            tokens.push_back(bundle.substr(t, space - t));
            t = space + 1;
        }
        messages.push_back(tokens);
        at = end + 3;
    }
    return messages;
}

std::string joined(const std::vector<std::string>& tokens, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < tokens.size(); ++i) text += (i > from ? " " : "") + tokens[i];
    return text;
}

// What a TUIO client holds of a stream, read the way tuio-client (npm) reads
// it: session id to the latest pointer or cursor values taken, "" for a
// session alive without any.
using Held = std::map<int, std::string>;

// What a client holds after a frame: the sessions of `alive` (from token
// `firstId` on), each with the values of its message among `updates` (the
// session id at token `sessionAt`, the values after it), else with what it
// held before.
Held applyFrame(const Held& held, const std::vector<std::string>& alive, std::size_t firstId,
                const std::vector<std::vector<std::string>>& updates, std::size_t sessionAt) {
    Held now;
    for (std::size_t i = firstId; i < alive.size(); ++i) {
        const int id = std::stoi(alive[i]);
        const auto before = held.find(id);
        now[id] = before == held.end() ? "" : before->second;
    }
    for (const auto& update : updates) {
        const int id = std::stoi(update[sessionAt]);
        if (now.count(id)) now[id] = joined(update, sessionAt + 1);
    }
    return now;
}

// TUIO 2.0: a frame whose id is not above the last one begun is dropped; the
// bundles of the current id up to the one with the alive list make a frame,
// applied at its alive list.
struct Tuio2Reader {
    long next = 0;
    long bundleId = 0;
    bool framed = false;
    std::vector<std::vector<std::string>> pointers;
    Held held;

    void read(const std::string& bundle) {
        for (const std::vector<std::string>& m : messagesOf(bundle)) {
            if (m[0] == "/tuio2/frm") {
                bundleId = std::stol(m[1]);
                if (bundleId > next) {
                    pointers.clear();
                    next = bundleId;
                    framed = true;
                }
            } else if (m[0] == "/tuio2/ptr") {
                if (bundleId == next) pointers.push_back(m);
            } else if (m[0] == "/tuio2/alv") {
                if (!framed || bundleId != next) continue;
                framed = false;
                held = applyFrame(held, m, 1, pointers, 1);
            }
        }
    }
};

// TUIO 1.1: each bundle's "alive" and "set"s are applied at its "fseq"
// unless that is a late frame number.
struct Tuio11Reader {
    long current = 0;
    std::vector<std::vector<std::string>> sets;
    std::vector<std::string> alive;
    bool hasAlive = false;
    Held held;

    void read(const std::string& bundle) {
        for (const std::vector<std::string>& m : messagesOf(bundle)) {
            if (m[0] != "/tuio/2Dcur" || m.size() < 2) continue;
            if (m[1] == "set") {
                sets.push_back(m);
            } else if (m[1] == "alive") {
                alive = m;
                hasAlive = true;
            } else if (m[1] == "fseq") {
                const long f = std::stol(m[2]);
                if (f > 0) {
                    if (f < current && current - f <= 100) continue;
                    current = f;
                }
                if (hasAlive) held = applyFrame(held, alive, 2, sets, 2);
                sets.clear();
                hasAlive = false;
            }
        }
    }
};

// The sessions in which a late client differs from one there all along.
std::string differences(const Held& late, const Held& allAlong) {
    std::string text;
    std::set<int> sessions;
    for (const auto& entry : late) sessions.insert(entry.first);
    for (const auto& entry : allAlong) sessions.insert(entry.first);
    for (int s : sessions) {
        const auto l = late.find(s);
        const auto a = allAlong.find(s);
        const std::string has = l == late.end() ? "(not alive)" : l->second.empty() ? "(no pointer)" : l->second;
        const std::string should = a == allAlong.end() ? "(not alive)" : a->second;
        if (has != should) text += "session " + std::to_string(s) + ": " + has + ", all along " + should + "\n";
    }
    return text;
}

// A hand of 40 fingers, too many for one datagram, comes down, moves and
// partly lifts; the rest is held still after a split frame. In the form of
// one version, the datagrams a port sends.
std::vector<servicetest::Datagram> handOnAPort(bool tuio2) {
    auto capture = std::make_shared<servicetest::Capture>();
    vexitra::TuioEndpoint endpoint("127.0.0.1", 3333);
    const TUIO::TouchTime start = TUIO::TouchTime::fromMilliseconds(6000000);
    endpoint.attachPublisher(
        tuio2 ? std::make_unique<TUIO::TuioPublisher>(
                    "127.0.0.1", 3333, nullptr,
                    std::make_unique<TUIO::Tuio2Stream>(std::make_unique<servicetest::CaptureSink>(capture),
                                                        "VexitraService:3333@0x7F000001",
                                                        TUIO::tuio2Dimension(800, 600)),
                    start)
              : servicetest::capturingPublisher(capture));
    TUIO::TuioPublisher& publisher = *endpoint.publisher();
    auto frame = [&](std::uint64_t ms, auto touches) { servicetest::publishFrame(publisher, ms, touches); };
    frame(7000, [&] {
        for (int f = 1; f <= 3; ++f) endpoint.touchDown(f, 0.01f * f, 0.25f);
    });
    frame(7100, [&] {
        for (int f = 4; f <= 40; ++f) endpoint.touchDown(f, 0.01f * f, 0.25f);
    });
    frame(7200, [&] {
        for (int f = 1; f <= 40; ++f) endpoint.touchMove(f, 0.01f * f, 0.5f);
    });
    frame(7300, [&] {
        for (int f = 1; f <= 3; ++f) endpoint.touchUp(f);
        for (int f = 34; f <= 40; ++f) endpoint.touchMove(f, 0.01f * f, 0.75f);
    });
    publisher.sendIdleKeepAlives();
    return capture->datagrams;
}

// Either reader, as the port's version asks.
struct ClientOf {
    explicit ClientOf(bool tuio2) : tuio2(tuio2) {}
    bool tuio2;
    Tuio2Reader reader2;
    Tuio11Reader reader11;
    void read(const Bytes& datagram) {
        const std::string bundle = servicetest::describe(datagram);
        if (tuio2)
            reader2.read(bundle);
        else
            reader11.read(bundle);
    }
    const Held& held() const { return tuio2 ? reader2.held : reader11.held; }
};

}  // namespace

// A client may connect at any moment, between the bundles of a frame too:
// once that frame has passed, it holds what a client there all along holds.
TEST_F(WebSocketHubTest, AClientJoiningAnywhereEndsUpWithTheStateOfOneThereAllAlong) {
    for (const bool tuio2 : {true, false}) {
        const std::vector<servicetest::Datagram> sent = handOnAPort(tuio2);
        ASSERT_GE(sent.size(), 8u);
        ClientOf allAlong{tuio2};
        for (const servicetest::Datagram& d : sent) allAlong.read(d);
        ASSERT_EQ(allAlong.held().size(), 37u);
        const Bytes last = {'e', 'n', 'd', '!'};
        for (std::size_t join = 0; join < sent.size(); ++join) {
            SCOPED_TRACE(std::string(tuio2 ? "2.0" : "1.1") + ", joining before datagram " +
                         std::to_string(join));
            restart(limits());
            auto publish = [&](const Bytes& d) {
                port->publish(reinterpret_cast<const char*>(d.data()), d.size());
            };
            for (std::size_t i = 0; i < join; ++i) publish(sent[i]);
            Peer peer(port->port());
            ASSERT_TRUE(peer.connected());
            peer.send(upgradeRequest());
            ASSERT_FALSE(peer.head().empty());
            for (std::size_t i = join; i < sent.size(); ++i) publish(sent[i]);
            publish(last);
            ClientOf late{tuio2};
            for (;;) {
                const Bytes got = peer.binary();
                ASSERT_FALSE(got.empty()) << "the stream ended early";
                if (got == last) break;
                late.read(got);
            }
            EXPECT_EQ(differences(late.held(), allAlong.held()), "");
        }
    }
}
