// Touches from the library's thread to what a TUIO client makes of them, with
// the service's own main loop running on a thread of its own: bursts of
// forty-finger frames, and a TUIO 1.1 client fed with the real datagrams on
// loopback.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ServiceTestSupport.h"
#include "devicelib/DeviceLibrary.h"
#include "osc/OscReceivedElements.h"
#include "service/TouchService.h"

using servicetest::Capture;
using servicetest::Datagram;
using servicetest::fakeLibrary;
using servicetest::tuioFrame;
using vexitra::TouchEvent;
using vexitra::TouchService;

namespace {

// The service's main loop on a thread of its own, stopped on destruction.
class MainLoopThread {
public:
    explicit MainLoopThread(vexitra::TouchService& service)
        : service_(service), thread_([this] { service_.runMainLoopUntil(stop_); }) {}
    ~MainLoopThread() { stop(); }
    void stop() {
        if (!thread_.joinable()) return;
        stop_.store(true);
        service_.wakeMainLoop();
        thread_.join();
    }

private:
    TouchService& service_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void waitUntilDrained(const vexitra::TouchService& service) {
    while (!service.ring().empty()) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// What a frame of the hand does: all fingers down, all move, all up.
enum class HandStep { Down, Move, Up };

// Frame f of a hand of `fingers` touches (ids base+1 ..), as the library
// reports it: one callback per touch, the first opening the frame, the last
// committing it. Finger i of frame f is at (0.01 i, 0.001 f).
void deliverHandFrame(vexitra::TouchService& service, int port, int base, int fingers, HandStep step,
                      int f) {
    for (int i = 1; i <= fingers; ++i) {
        TouchEvent e;
        e.endpointKey = port;
        e.touchId = base + i;
        e.eventType = step == HandStep::Down ? 2 : step == HandStep::Move ? 3 : 1;
        e.x = 0.01f * static_cast<float>(i);
        e.y = 0.001f * static_cast<float>(f);
        e.beginFrame = i == 1 ? 1 : 0;
        e.commitFrame = i == fingers ? 1 : 0;
        service.onTuioTouch(e);
    }
}

// ---------------------------------------------------------------------------
// A TUIO 1.1 client as the protocol describes one: within a bundle, "alive"
// names the sessions that exist, "set" gives a session's state, "fseq" closes
// the bundle with its frame number. A session is created when its first
// "set" arrives and removed when it is no longer named in "alive"; a bundle
// whose frame number is below one already taken (other than -1, which marks
// bundles outside the frame count) is late and ignored.

struct ClientEvent {
    enum Kind { Add, Update, Remove } kind;
    std::int32_t session;
    float x, y;
    std::int32_t fseq;
};

class TuioClientModel {
public:
    void feed(const char* data, std::size_t size) {
        osc::ReceivedPacket packet(data, static_cast<osc::osc_bundle_element_size_t>(size));
        ASSERT_TRUE(packet.IsBundle());
        osc::ReceivedBundle bundle(packet);
        std::vector<std::int32_t> alive;
        bool hasAlive = false;
        std::vector<std::pair<std::int32_t, std::pair<float, float>>> sets;
        std::int32_t fseq = -2;
        bool cursorProfile = false;
        for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
            osc::ReceivedMessage message(*element);
            if (std::strcmp(message.AddressPattern(), "/tuio/2Dcur") != 0) continue;
            cursorProfile = true;
            auto arg = message.ArgumentsBegin();
            const std::string command = (arg++)->AsString();
            if (command == "alive") {
                hasAlive = true;
                for (; arg != message.ArgumentsEnd(); ++arg) alive.push_back(arg->AsInt32());
            } else if (command == "set") {
                const std::int32_t s = (arg++)->AsInt32();
                const float x = (arg++)->AsFloat();
                const float y = (arg++)->AsFloat();
                sets.push_back({s, {x, y}});
            } else if (command == "fseq") {
                fseq = arg->AsInt32();
            }
        }
        if (!cursorProfile) return;
        ASSERT_TRUE(hasAlive) << "cursor bundle without alive";
        ASSERT_NE(fseq, -2) << "cursor bundle without fseq";
        if (fseq != -1 && fseq < lastFrame_) {
            ++lateBundles;
            return;
        }
        if (fseq != -1) lastFrame_ = fseq;
        framesSeen.insert(fseq);

        const std::set<std::int32_t> named(alive.begin(), alive.end());
        for (auto it = live.begin(); it != live.end();) {
            if (named.count(it->first) == 0) {
                log.push_back({ClientEvent::Remove, it->first, it->second.first, it->second.second, fseq});
                it = live.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& set : sets) {
            if (named.count(set.first) == 0) continue;
            const bool known = live.count(set.first) != 0;
            live[set.first] = set.second;
            log.push_back({known ? ClientEvent::Update : ClientEvent::Add, set.first, set.second.first,
                           set.second.second, fseq});
        }
    }

    std::int32_t lastFrame() const { return lastFrame_; }

    std::map<std::int32_t, std::pair<float, float>> live;
    std::vector<ClientEvent> log;
    std::set<std::int32_t> framesSeen;
    int lateBundles = 0;

private:
    std::int32_t lastFrame_ = -1;
};

// A UDP socket on 127.0.0.1, on a port the system picks.
class LoopbackReceiver {
public:
    LoopbackReceiver() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        timeval timeout{0, 100000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        int buffer = 4 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    ~LoopbackReceiver() { ::close(fd_); }
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    int port() const { return port_; }
    // One datagram, or an empty one after 100 ms without any.
    Datagram receive() {
        char buffer[2048];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return {};
        return Datagram(buffer, buffer + n);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// ---------------------------------------------------------------------------

class TouchDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override { fakeLibrary() = {}; }

    // Frames get 5 ms apart, as a frame reporting at 200 Hz.
    TouchService::TimeSource frameClock() {
        return [this] { return TUIO::TouchTime::fromMilliseconds(nextFrameMs += 5); };
    }
    // Publishers that record their datagrams into capture.
    static TouchService::PublisherFactory capturingInto(std::shared_ptr<Capture> capture) {
        return [capture](const std::string& host, int port) {
            return servicetest::capturingPublisher(capture, 6000000, host, port);
        };
    }
    void start(vexitra::TouchService& service) {
        testing::internal::CaptureStdout();
        service.enumerateEndpoints();
        service.startPublishers();
        startOutput = testing::internal::GetCapturedStdout();
    }

    std::uint64_t nextFrameMs = 6000000;
    std::string startOutput;
    vexitra::DeviceLibrary library{servicetest::fakeEntryPoints()};
};

// The library reports a frame's touches one callback after another, as fast as
// it can. Waves of twenty forty-touch frames (800 events) are delivered back
// to back from a thread of their own while the main loop sleeps and wakes as
// it pleases: every frame goes out whole, none is lost.
TEST_F(TouchDeliveryTest, FortyTouchFramesDeliveredBackToBackAllGoOutWhole) {
    constexpr int kPort = 3333;
    constexpr int kFingers = 40;
    constexpr int kWaves = 5;
    constexpr int kFramesPerWave = 20;
    constexpr int kFrames = kWaves * kFramesPerWave;
    fakeLibrary().frames = {tuioFrame(1, kPort, "127.0.0.1")};
    auto capture = std::make_shared<Capture>();
    TouchService service(library, capturingInto(capture), frameClock());
    start(service);
    capture->datagrams.clear();

    {
        MainLoopThread loop(service);
        std::thread libraryThread([&] {
            for (int wave = 0; wave < kWaves; ++wave) {
                for (int k = 0; k < kFramesPerWave; ++k) {
                    const int f = wave * kFramesPerWave + k;
                    const HandStep step = f == 0 ? HandStep::Down : f == kFrames - 1 ? HandStep::Up : HandStep::Move;
                    deliverHandFrame(service, kPort, 0, kFingers, step, f);
                }
                waitUntilDrained(service);
            }
        });
        libraryThread.join();
        waitUntilDrained(service);
        // The last event has been taken; its dispatch may still be under way.
        loop.stop();
    }
    EXPECT_EQ(service.ring().droppedCount(), 0u);

    // Per frame number: the sets it carried and its last alive list.
    std::map<std::int32_t, std::vector<std::string>> setsByFrame;
    std::map<std::int32_t, std::size_t> aliveByFrame;
    for (const auto& line : servicetest::describeAll(capture->datagrams)) {
        if (line.rfind("/tuio/2Dobj", 0) == 0) continue;  // the object keep-alives
        const std::size_t at = line.rfind("fseq ");
        ASSERT_NE(at, std::string::npos) << line;
        const int f = std::stoi(line.substr(at + 5));
        std::size_t ids = 0;
        const std::string alive = line.substr(0, line.find(" | "));
        for (char c : alive) ids += c == ' ' ? 1 : 0;
        aliveByFrame[f] = ids - 1;
        for (std::size_t pos = line.find("set "); pos != std::string::npos; pos = line.find("set ", pos + 1))
            setsByFrame[f].push_back(line.substr(pos, line.find(" | ", pos) - pos));
    }
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        if (f == kFrames - 1) {
            EXPECT_EQ(aliveByFrame[f], 0u);
            EXPECT_TRUE(setsByFrame[f].empty());
            continue;
        }
        EXPECT_EQ(aliveByFrame[f], static_cast<std::size_t>(kFingers));
        ASSERT_EQ(setsByFrame[f].size(), static_cast<std::size_t>(kFingers));
        // Finger i has session i and sits at (0.01 i, 0.001 f).
        for (int i = 1; i <= kFingers; ++i) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "set %d %g %g ", i, 0.01f * static_cast<float>(i),
                          0.001f * static_cast<float>(f));
            EXPECT_EQ(setsByFrame[f][i - 1].rfind(expected, 0), 0u) << setsByFrame[f][i - 1];
        }
    }
    EXPECT_EQ(aliveByFrame.size(), static_cast<std::size_t>(kFrames));
}

// The service's real datagrams on loopback, read by a TUIO 1.1 client: a
// tap, a finger held still, a drag and hands of forty fingers all arrive,
// each cursor where its touch came down, and nothing is left alive.
TEST_F(TouchDeliveryTest, TuioClientSeesTapsHeldFingersDragsAndHands) {
    LoopbackReceiver receiver;
    const int port = receiver.port();
    fakeLibrary().frames = {tuioFrame(1, static_cast<std::uint16_t>(port), "127.0.0.1")};
    TouchService service(library, {}, frameClock());
    start(service);
    ASSERT_EQ(startOutput, "[Service] link_Device_count = 1 \ntuio_server start 127.0.0.1 " +
                               std::to_string(port) + "\n");

    constexpr int kTap = 1, kHeld = 2, kDrag = 3, kHandBase = 100, kFingers = 40, kHands = 3;
    constexpr int kHandFrames = 10;
    int frame = 0;
    int lastFrame = -1;
    TuioClientModel client;
    std::atomic<bool> sent{false};
    std::thread clientThread([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const Datagram d = receiver.receive();
            if (!d.empty()) client.feed(reinterpret_cast<const char*>(d.data()), d.size());
            if (sent.load() && client.lastFrame() == lastFrame) break;
        }
    });

    {
        MainLoopThread loop(service);
        auto one = [&](int id, int type, float x, float y, bool begin, bool commit) {
            service.onTuioTouch(TouchEvent{port, id, type, x, y, begin ? 1 : 0, commit ? 1 : 0});
        };
        // Frame by frame, as a frame reports: each frame's callbacks back to
        // back, the next frame once the service has taken this one.
        auto endFrame = [&] {
            ++frame;
            waitUntilDrained(service);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        };
        one(kTap, 2, 0.1f, 0.1f, true, false);
        one(kHeld, 2, 0.2f, 0.2f, false, true);
        endFrame();
        one(kTap, 1, 0.1f, 0.1f, true, false);
        one(kDrag, 2, 0.3f, 0.3f, false, true);
        endFrame();
        for (int k = 1; k <= 4; ++k) {
            one(kDrag, 3, 0.3f + 0.05f * k, 0.3f, true, true);
            endFrame();
        }
        one(kDrag, 1, 0.5f, 0.3f, true, true);
        endFrame();
        for (int hand = 0; hand < kHands; ++hand) {
            for (int k = 0; k < kHandFrames; ++k) {
                const HandStep step = k == 0 ? HandStep::Down : k == kHandFrames - 1 ? HandStep::Up : HandStep::Move;
                deliverHandFrame(service, port, kHandBase, kFingers, step, frame);
                endFrame();
            }
        }
        one(kHeld, 1, 0.2f, 0.2f, true, true);
        lastFrame = frame;
        endFrame();
        sent.store(true);
        clientThread.join();
    }
    EXPECT_EQ(service.ring().droppedCount(), 0u);

    EXPECT_EQ(client.lastFrame(), lastFrame);
    EXPECT_EQ(client.lateBundles, 0);
    for (int f = 0; f <= lastFrame; ++f) EXPECT_EQ(client.framesSeen.count(f), 1u) << "frame " << f;
    EXPECT_TRUE(client.live.empty()) << client.live.size() << " cursors left alive";

    // Each session's story as the client saw it.
    std::map<std::int32_t, std::vector<ClientEvent>> bySession;
    for (const auto& e : client.log) bySession[e.session].push_back(e);
    // Sessions in order of touch down: tap 1, held 2, drag 3, then the hands.
    ASSERT_EQ(bySession.size(), static_cast<std::size_t>(3 + kHands * kFingers));
    auto kinds = [](const std::vector<ClientEvent>& events) {
        std::string text;
        for (const auto& e : events) text += "AUR"[e.kind];
        return text;
    };
    EXPECT_EQ(kinds(bySession[1]), "AR");  // tap: appears where tapped, then disappears
    EXPECT_FLOAT_EQ(bySession[1][0].x, 0.1f);
    EXPECT_EQ(bySession[1][0].fseq, 0);
    EXPECT_EQ(bySession[1][1].fseq, 1);
    EXPECT_EQ(kinds(bySession[2]), "AR");  // held still from frame 0 to the last
    EXPECT_FLOAT_EQ(bySession[2][0].x, 0.2f);
    EXPECT_EQ(bySession[2][1].fseq, lastFrame);
    EXPECT_EQ(kinds(bySession[3]), "AUUUUR");  // drag: from where it started
    EXPECT_FLOAT_EQ(bySession[3][0].x, 0.3f);
    EXPECT_NEAR(bySession[3][4].x, 0.5f, 1e-6);
    for (int s = 4; s < 4 + kHands * kFingers; ++s) {
        SCOPED_TRACE("session " + std::to_string(s));
        const auto& events = bySession[s];
        EXPECT_EQ(kinds(events), "A" + std::string(kHandFrames - 2, 'U') + "R");
        const int finger = (s - 4) % kFingers + 1;
        EXPECT_FLOAT_EQ(events[0].x, 0.01f * static_cast<float>(finger));
    }
}

// A real UDP sink that loses the next cursor datagram when told to, as a
// busy network does.
class LossyUdpSink : public TUIO::DatagramSink {
public:
    LossyUdpSink(std::unique_ptr<TUIO::DatagramSink> real, std::atomic<int>& toLose, std::atomic<int>& lost)
        : real_(std::move(real)), toLose_(toLose), lost_(lost) {}
    void send(const char* data, std::size_t size) override {
        const std::string bytes(data, size);
        if (bytes.find("/tuio/2Dcur") != std::string::npos && toLose_.load() > 0) {
            toLose_.fetch_sub(1);
            lost_.fetch_add(1);
            return;
        }
        real_->send(data, size);
    }

private:
    std::unique_ptr<TUIO::DatagramSink> real_;
    std::atomic<int>& toLose_;
    std::atomic<int>& lost_;
};

// The datagram of the last touch up is lost and nobody touches the frame
// again: the keep-alives of the quiet service still take the cursor away
// from the client, a second and a bit later, instead of leaving it pressed.
TEST_F(TouchDeliveryTest, ClientDropsALiftedTouchWhoseDatagramWasLost) {
    LoopbackReceiver receiver;
    const int port = receiver.port();
    fakeLibrary().frames = {tuioFrame(1, static_cast<std::uint16_t>(port), "127.0.0.1")};
    std::atomic<int> toLose{0};
    std::atomic<int> lost{0};
    TouchService service(library, [&](const std::string& host, int p) {
        return std::make_unique<TUIO::TuioPublisher>(
            host, p, std::make_unique<LossyUdpSink>(TUIO::openUdpSink(host, p), toLose, lost),
            TUIO::TouchTime::now());
    });
    start(service);
    MainLoopThread loop(service);
    TuioClientModel client;
    int cursorDatagrams = 0;
    auto receiveUntil = [&](auto done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            const Datagram d = receiver.receive();
            if (d.empty()) continue;
            const std::string bytes(d.begin(), d.end());
            if (bytes.find("/tuio/2Dcur") != std::string::npos) ++cursorDatagrams;
            client.feed(reinterpret_cast<const char*>(d.data()), d.size());
        }
        return done();
    };

    service.onTuioTouch(TouchEvent{port, 5, 2, 0.4f, 0.6f, 1, 1});
    ASSERT_TRUE(receiveUntil([&] { return client.live.size() == 1; }, std::chrono::seconds(5)));

    toLose.store(1);
    service.onTuioTouch(TouchEvent{port, 5, 1, 0.4f, 0.6f, 1, 1});
    ASSERT_TRUE(receiveUntil([&] { return lost.load() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(client.live.size(), 1u) << "the up's datagram got through after all";

    // The very next cursor datagram, the first keep-alive of the quiet
    // spell, takes it away; the limit only keeps a broken service from
    // hanging the test.
    cursorDatagrams = 0;
    EXPECT_TRUE(receiveUntil([&] { return client.live.empty(); }, std::chrono::seconds(30)))
        << "the cursor stays pressed";
    EXPECT_EQ(cursorDatagrams, 1);
    EXPECT_EQ(client.lateBundles, 0);
}

// Events beyond what the ring holds are lost, but never silently: the main
// loop tells the count on the console once it has caught up.
TEST_F(TouchDeliveryTest, OverrunIsToldOnTheConsole) {
    fakeLibrary().frames = {tuioFrame(1, 3333, "127.0.0.1")};
    auto capture = std::make_shared<Capture>();
    TouchService service(library, capturingInto(capture), frameClock());
    start(service);
    const int capacity = static_cast<int>(vexitra::TouchEventRing::kCapacity);
    for (int id = 1; id <= capacity + 3; ++id) service.onTuioTouch(TouchEvent{3333, id, 3, 0.5f, 0.5f, 0, 0});
    EXPECT_EQ(service.ring().droppedCount(), 3u);
    testing::internal::CaptureStdout();
    {
        MainLoopThread loop(service);
        waitUntilDrained(service);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Service] touch events dropped, queue full: 3\n");
}

}  // namespace
