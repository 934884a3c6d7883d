// The publishers of --tuio-version and --tuio-copy: which ports get which
// TUIO, the source and dimension of the 2.0 streams, collisions, and the
// copies with their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "devicelib/DeviceLibrary.h"
#include "platform/UdpSender.h"
#include "service/TouchService.h"
#include "service/TuioOutputs.h"
#include "service/tuio/CopySink.h"

using servicetest::Capture;
using servicetest::describeAll;
using servicetest::fakeLibrary;
using servicetest::FakeFrame;
using servicetest::tuioFrame;
using vexitra::TuioVersion;

namespace {

FakeFrame frameAt(std::uint16_t port, std::int16_t width, std::int16_t height) {
    FakeFrame frame = tuioFrame(1, port, "127.0.0.1");
    frame.config.ResolutionX = width;
    frame.config.ResolutionY = height;
    return frame;
}

class TuioOutputsTest : public ::testing::Test {
protected:
    void SetUp() override { fakeLibrary() = {}; }

    // What each port received, by "host port".
    std::map<std::string, std::shared_ptr<Capture>> received;
    vexitra::DeviceLibrary library{servicetest::fakeEntryPoints()};
    std::unique_ptr<vexitra::TuioOutputs> outputs;
    std::unique_ptr<vexitra::TouchService> service;

    std::string start(TuioVersion version, std::vector<FakeFrame> frames) {
        vexitra::ServiceOptions options;
        options.tuioVersion = version;
        outputs = std::make_unique<vexitra::TuioOutputs>(
            options, vexitra::TuioOutputs::PortSink{}, [this](const std::string& host, int port) {
                std::shared_ptr<Capture>& capture = received[host + " " + std::to_string(port)];
                if (!capture) capture = std::make_shared<Capture>();
                return std::unique_ptr<TUIO::DatagramSink>(std::make_unique<servicetest::CaptureSink>(capture));
            });
        service = std::make_unique<vexitra::TouchService>(library, outputs->factory());
        outputs->setService(service.get());
        fakeLibrary().frames = std::move(frames);
        testing::internal::CaptureStdout();
        service->enumerateEndpoints();
        service->startPublishers();
        return testing::internal::GetCapturedStdout();
    }
    // A later reading of the frames, applied as the main loop does; answers
    // what the console got.
    std::string reread(std::vector<FakeFrame> frames) {
        fakeLibrary().frames = std::move(frames);
        testing::internal::CaptureStdout();
        service->updateEndpoints(vexitra::readDeviceSnapshot(library));
        service->attachStartedEndpoints(true);
        return testing::internal::GetCapturedStdout();
    }
    std::vector<std::string> firstLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : received)
            lines.push_back(entry.first + ": " +
                            (entry.second->datagrams.empty() ? "" : describeAll(entry.second->datagrams)[0]));
        return lines;
    }
};

TEST_F(TuioOutputsTest, PortsOfEachVersionWithTheirSourcesAndDimensions) {
    const std::string created11 = "/tuio/2Dcur alive | /tuio/2Dcur fseq -1";
    const auto created20 = [](int port, int dimension) {
        return "/tuio2/frm 1 <t> " + std::to_string(dimension) + " VexitraService:" + std::to_string(port) +
               "@0x7F000001 | /tuio2/alv";
    };
    const int hd = 1920 << 16 | 1080;
    const int xga = 1024 << 16 | 768;
    struct Case {
        const char* what;
        TuioVersion version;
        std::vector<FakeFrame> frames;
        std::vector<std::string> lines;  // first datagram of each destination, by "host port"
        std::string console;             // besides the start lines
    };
    const Case cases[] = {
        {"2.0 instead", TuioVersion::V2_0, {frameAt(3333, 1920, 1080)},
         {"127.0.0.1 3333: " + created20(3333, hd)}, ""},
        {"both", TuioVersion::Both, {frameAt(3333, 1920, 1080), frameAt(4444, 1024, 768)},
         {"127.0.0.1 3333: " + created11, "127.0.0.1 3343: " + created20(3333, hd),
          "127.0.0.1 4444: " + created11, "127.0.0.1 4454: " + created20(4444, xga)},
         ""},
        // Frames sharing a port share its 2.0 port; the first frame names it.
        {"shared", TuioVersion::Both, {frameAt(3333, 1920, 1080), frameAt(3333, 1024, 768)},
         {"127.0.0.1 3333: " + created11, "127.0.0.1 3343: " + created20(3333, hd)}, ""},
        // 3333's 2.0 port is 3343's own: left out and told; 3343's goes to 3353.
        {"collision", TuioVersion::Both, {frameAt(3333, 1920, 1080), frameAt(3343, 1024, 768)},
         {"127.0.0.1 3333: " + created11, "127.0.0.1 3343: " + created11,
          "127.0.0.1 3353: " + created20(3343, xga)},
         "TUIO 2.0 port 3343 of 127.0.0.1 3333 is left out: another frame's TUIO port\n"},
        {"past the last port", TuioVersion::Both, {frameAt(65530, 800, 600)},
         {"127.0.0.1 65530: " + created11},
         "TUIO 2.0 port 65540 of 127.0.0.1 65530 is left out: no such port\n"},
    };
    for (const Case& c : cases) {
        received.clear();
        std::string console = start(c.version, c.frames);
        std::string rest;
        std::size_t at = 0;
        while (at < console.size()) {
            const std::size_t end = console.find('\n', at);
            const std::string line = console.substr(at, end - at + 1);
            if (line.rfind("tuio_server start", 0) != 0 && line.rfind("[Service]", 0) != 0 &&
                line.rfind("tuio2_server start", 0) != 0)
                rest += line;
            at = end + 1;
        }
        EXPECT_EQ(firstLines(), c.lines) << c.what;
        EXPECT_EQ(rest, c.console) << c.what;
    }
}

TEST_F(TuioOutputsTest, TouchesReachBothStreamsWithTheSameSessions) {
    start(TuioVersion::Both, {frameAt(3333, 1920, 1080)});
    for (auto& entry : received) entry.second->datagrams.clear();
    vexitra::TouchEvent down{3333, 9, vexitra::kTouchDown, 0.5f, 0.25f, 1, 1};
    service->dispatchTouchEvent(down);
    const std::vector<std::string> sent11 = describeAll(received["127.0.0.1 3333"]->datagrams);
    ASSERT_FALSE(sent11.empty());
    EXPECT_EQ(sent11[0], "/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.5 0.25 0 0 0 | /tuio/2Dcur fseq 0");
    const std::vector<std::string> sent20 = describeAll(received["127.0.0.1 3343"]->datagrams);
    ASSERT_EQ(sent20.size(), 1u);
    EXPECT_EQ(sent20[0].substr(sent20[0].find(" | ")),
              " | /tuio2/ptr 1 0 0 0.5 0.25 0 0 0 0 0 0 0 0 0 | /tuio2/alv 1");
    EXPECT_EQ(sent20[0].rfind("/tuio2/frm 2 ", 0), 0u);
}

TEST_F(TuioOutputsTest, AReaddressedEndpointsNewStreamGoesOnWithRisingFrameIds) {
    start(TuioVersion::V2_0, {frameAt(3333, 1920, 1080)});
    service->dispatchTouchEvent(vexitra::TouchEvent{3333, 9, vexitra::kTouchDown, 0.5f, 0.25f, 1, 1});
    // The frame now sends to another address on the same port: the old
    // stream says farewell, the new one starts, and the ids go on from there.
    FakeFrame moved = frameAt(3333, 1920, 1080);
    std::snprintf(moved.config.TuioAddress, sizeof moved.config.TuioAddress, "127.0.0.2");
    fakeLibrary().frames = {moved};
    testing::internal::CaptureStdout();
    service->updateEndpoints(vexitra::readDeviceSnapshot(library));
    service->attachStartedEndpoints(true);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> old = describeAll(received["127.0.0.1 3333"]->datagrams);
    const std::vector<std::string> fresh = describeAll(received["127.0.0.2 3333"]->datagrams);
    ASSERT_EQ(old.size(), 3u);  // start, touch down, farewell
    EXPECT_EQ(old[2].rfind("/tuio2/frm 3 ", 0), 0u) << old[2];
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].rfind("/tuio2/frm 4 ", 0), 0u) << fresh[0];
}

// The 2.0 bundles among what a destination received (a 1.1 stream may send
// there too).
std::vector<std::string> tuio2Bundles(const Capture& capture) {
    std::vector<std::string> bundles;
    for (const std::string& bundle : describeAll(capture.datagrams))
        if (bundle.rfind("/tuio2/", 0) == 0) bundles.push_back(bundle);
    return bundles;
}

// A frame whose TUIO port is a live 2.0 stream's port comes with a later
// reading: the 2.0 stream yields, as it would have at start, and its clients
// are told that nothing is alive before it goes quiet.
TEST_F(TuioOutputsTest, ALater11PortTakesTheLive20PortOverAfterAnEmptyFrame) {
    start(TuioVersion::Both, {frameAt(3333, 1920, 1080)});
    service->dispatchTouchEvent(vexitra::TouchEvent{3333, 9, vexitra::kTouchDown, 0.5f, 0.25f, 1, 1});
    std::string console = reread({frameAt(3333, 1920, 1080), frameAt(3343, 1024, 768)});
    // The finger moves and lifts, the newcomer is touched and the frames are
    // read again: none of it is 2.0 on 3343 any more, but for the empty
    // frame that the first frame's stream sends.
    service->dispatchTouchEvent(vexitra::TouchEvent{3333, 9, vexitra::kTouchMove, 0.75f, 0.25f, 1, 1});
    service->dispatchTouchEvent(vexitra::TouchEvent{3343, 4, vexitra::kTouchDown, 0.5f, 0.5f, 1, 1});
    service->dispatchTouchEvent(vexitra::TouchEvent{3333, 9, vexitra::kTouchUp, 0.75f, 0.25f, 1, 1});
    console += reread({frameAt(3333, 1920, 1080), frameAt(3343, 1024, 768)});

    const std::vector<std::string> on3343 = tuio2Bundles(*received["127.0.0.1 3343"]);
    ASSERT_EQ(on3343.size(), 3u);
    EXPECT_EQ(on3343[1].substr(on3343[1].find(" | ")),
              " | /tuio2/ptr 1 0 0 0.5 0.25 0 0 0 0 0 0 0 0 0 | /tuio2/alv 1");
    EXPECT_EQ(on3343[2].rfind("/tuio2/frm 3 ", 0), 0u) << on3343[2];
    EXPECT_EQ(on3343[2].substr(on3343[2].find(" | ")), " | /tuio2/alv");
    // Told once. The first frame's 1.1 stream goes on, and so does the
    // newcomer's own 2.0 port.
    const std::string leftOut =
        "TUIO 2.0 port 3343 of 127.0.0.1 3333 is left out: another frame's TUIO port\n";
    ASSERT_NE(console.find(leftOut), std::string::npos) << console;
    EXPECT_EQ(console.find(leftOut), console.rfind(leftOut)) << console;
    EXPECT_EQ(describeAll(received["127.0.0.1 3333"]->datagrams).back(),
              "/tuio/2Dcur alive | /tuio/2Dcur fseq 2");
    const std::vector<std::string> on3353 = tuio2Bundles(*received["127.0.0.1 3353"]);
    ASSERT_GE(on3353.size(), 2u);
    EXPECT_NE(on3353[1].find(" | /tuio2/ptr 1 0 0 0.5 0.5 "), std::string::npos) << on3353[1];
}

// A 2.0 stream that has gone (its frame left) is not told anything when a
// frame later takes its port, and a readdressed endpoint's new stream is the
// one that yields.
TEST_F(TuioOutputsTest, OnlyTheLive20StreamOnThePortYields) {
    FakeFrame elsewhere = frameAt(3333, 1920, 1080);
    std::snprintf(elsewhere.config.TuioAddress, sizeof elsewhere.config.TuioAddress, "127.0.0.2");
    const struct {
        const char* what;
        std::vector<std::vector<FakeFrame>> readings;  // the last brings a frame on 3343
        std::string told;
    } cases[] = {
        {"gone", {{}, {frameAt(3343, 1024, 768)}}, ""},
        {"readdressed",
         {{elsewhere}, {elsewhere, frameAt(3343, 1024, 768)}},
         "TUIO 2.0 port 3343 of 127.0.0.2 3333 is left out: another frame's TUIO port\n"},
    };
    for (const auto& c : cases) {
        received.clear();
        start(TuioVersion::Both, {frameAt(3333, 1920, 1080)});
        std::string console;
        for (const std::vector<FakeFrame>& frames : c.readings) console += reread(frames);
        std::string leftOut;
        for (std::size_t at = console.find("TUIO 2.0 port"); at != std::string::npos;
             at = console.find("TUIO 2.0 port", at + 1))
            leftOut += console.substr(at, console.find('\n', at) - at + 1);
        EXPECT_EQ(leftOut, c.told) << c.what;
    }
}

TEST(TuioOutputsWrap, EveryPortSentToGetsItsWebSocketSinkThe20PortsToo) {
    fakeLibrary() = {};
    fakeLibrary().frames = {frameAt(3333, 1920, 1080), frameAt(4000, 800, 600)};
    vexitra::DeviceLibrary library{servicetest::fakeEntryPoints()};
    std::vector<int> wrapped;
    vexitra::ServiceOptions options;
    options.tuioVersion = TuioVersion::Both;
    vexitra::TuioOutputs outputs(
        options,
        [&](std::unique_ptr<TUIO::DatagramSink> udp, int port) {
            wrapped.push_back(port);
            return udp;
        },
        [](const std::string&, int) { return std::unique_ptr<TUIO::DatagramSink>(); });
    vexitra::TouchService service(library, outputs.factory());
    outputs.setService(&service);
    testing::internal::CaptureStdout();
    service.enumerateEndpoints();
    service.startPublishers();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wrapped, (std::vector<int>{3333, 3343, 4000, 4010}));
}

// Readings that follow each other faster than the starter thread makes the
// publishers they bring: the factory reads the device snapshot on that
// thread while the main thread replaces it. Every stream that comes to serve
// names the resolution of its own frame (ThreadSanitizer watches the rest).
TEST(TuioOutputsStarter, ReadingsWhilePublishersAreMadeGiveEachStreamItsOwnFramesDimension) {
    fakeLibrary() = {};
    vexitra::DeviceLibrary library{servicetest::fakeEntryPoints()};
    std::mutex openedLock;
    std::map<std::string, std::vector<std::shared_ptr<Capture>>> opened;  // by "host port", in order
    vexitra::ServiceOptions options;
    options.tuioVersion = TuioVersion::V2_0;
    vexitra::TuioOutputs outputs(options, {}, [&](const std::string& host, int port) {
        auto capture = std::make_shared<Capture>();
        std::lock_guard<std::mutex> guard(openedLock);
        opened[host + " " + std::to_string(port)].push_back(capture);
        return std::unique_ptr<TUIO::DatagramSink>(std::make_unique<servicetest::CaptureSink>(capture));
    });
    vexitra::TouchService service(library, outputs.factory());
    outputs.setService(&service);
    auto at = [](std::uint16_t port, const char* host, std::int16_t width, std::int16_t height) {
        FakeFrame frame = frameAt(port, width, height);
        std::snprintf(frame.config.TuioAddress, sizeof frame.config.TuioAddress, "%s", host);
        return frame;
    };
    // 3333 changes its address at every reading; 4444 comes and goes.
    const std::vector<std::vector<FakeFrame>> readings = {
        {at(3333, "127.0.0.2", 1920, 1080), at(4444, "127.0.0.1", 1024, 768)},
        {at(3333, "127.0.0.1", 1920, 1080)},
        {at(3333, "127.0.0.3", 1920, 1080), at(4444, "127.0.0.1", 1024, 768)},
        {at(3333, "127.0.0.1", 1920, 1080), at(4444, "127.0.0.1", 1024, 768)},
    };
    fakeLibrary().frames = {at(3333, "127.0.0.1", 1920, 1080)};
    testing::internal::CaptureStdout();
    service.enumerateEndpoints();
    service.startPublishers();
    for (int round = 0; round < 200; ++round) {
        fakeLibrary().frames = readings[round % readings.size()];
        service.updateEndpoints(vexitra::readDeviceSnapshot(library));
        // As the main loop does: what is made by now serves from now on.
        service.attachStartedEndpoints(false);
    }
    service.attachStartedEndpoints(true);
    testing::internal::GetCapturedStdout();

    const struct {
        std::string destination;
        int port;
        int dimension;
    } serving[] = {{"127.0.0.1 3333", 3333, 1920 << 16 | 1080}, {"127.0.0.1 4444", 4444, 1024 << 16 | 768}};
    for (const auto& s : serving) {
        service.dispatchTouchEvent(vexitra::TouchEvent{s.port, 9, vexitra::kTouchDown, 0.5f, 0.25f, 1, 1});
        std::lock_guard<std::mutex> guard(openedLock);
        std::vector<std::string> touched;
        for (const auto& capture : opened[s.destination])
            for (const std::string& bundle : describeAll(capture->datagrams))
                if (bundle.find("/tuio2/ptr") != std::string::npos) touched.push_back(bundle);
        ASSERT_EQ(touched.size(), 1u) << s.destination;
        EXPECT_NE(touched[0].find("> " + std::to_string(s.dimension) + " VexitraService:" +
                                  std::to_string(s.port) + "@"),
                  std::string::npos)
            << touched[0];
    }
}

// A copy destination whose sends succeed or fail as told.
class ScriptedSender : public platform::UdpSender {
public:
    explicit ScriptedSender(std::shared_ptr<std::vector<bool>> script) : script_(std::move(script)) {}
    bool send(const void*, std::size_t) override {
        const bool ok = script_->empty() || script_->front();
        if (!script_->empty()) script_->erase(script_->begin());
        ++taken;
        return ok;
    }
    int taken = 0;

private:
    std::shared_ptr<std::vector<bool>> script_;
};

TEST(CopySinkTest, FailuresAreCountedAndToldAtMostOnceASecondWithoutHoldingUpOthers) {
    auto main = std::make_shared<Capture>();
    auto failing = std::make_shared<std::vector<bool>>(std::vector<bool>(10, false));
    std::vector<TUIO::CopySink::Copy> copies(3);
    copies[0].destination = "10.0.0.1:3333";
    copies[0].sender = std::make_unique<ScriptedSender>(failing);
    copies[1].destination = "10.0.0.2:3333";
    copies[1].sender = std::make_unique<ScriptedSender>(std::make_shared<std::vector<bool>>());
    copies[2].destination = "10.0.0.3:3333";  // its socket could not be made
    auto* good = static_cast<ScriptedSender*>(copies[1].sender.get());
    std::uint64_t now = 10000;
    std::vector<std::string> told;
    TUIO::CopySink sink(std::make_unique<servicetest::CaptureSink>(main), std::move(copies),
                        [&] { return now; }, [&](const std::string& line) { told.push_back(line); });
    const struct {
        std::uint64_t ms;
        std::size_t toldAfter;
    } steps[] = {{10000, 2}, {10500, 2}, {10999, 2}, {11000, 4}, {11100, 4}, {13000, 6}};
    for (const auto& step : steps) {
        now = step.ms;
        sink.send("abcd", 4);
        EXPECT_EQ(told.size(), step.toldAfter) << step.ms;
    }
    EXPECT_EQ(main->datagrams.size(), 6u);
    EXPECT_EQ(good->taken, 6);
    EXPECT_EQ(sink.copies()[0].failures, 6u);
    EXPECT_EQ(sink.copies()[1].failures, 0u);
    EXPECT_EQ(sink.copies()[2].failures, 6u);
    EXPECT_EQ(told.front(), "TUIO copy to 10.0.0.1:3333: 1 datagrams could not be sent");
    EXPECT_EQ(told[2], "TUIO copy to 10.0.0.1:3333: 4 datagrams could not be sent");
    EXPECT_EQ(told.back(), "TUIO copy to 10.0.0.3:3333: 6 datagrams could not be sent");
}

TEST(CopySinkTest, NothingIsToldWhileEveryCopyGoes) {
    std::vector<TUIO::CopySink::Copy> copies(1);
    copies[0].destination = "10.0.0.1:3333";
    copies[0].sender = std::make_unique<ScriptedSender>(std::make_shared<std::vector<bool>>());
    int told = 0;
    TUIO::CopySink sink(nullptr, std::move(copies), [] { return std::uint64_t{0}; },
                        [&](const std::string&) { ++told; });
    for (int i = 0; i < 5; ++i) sink.send("abcd", 4);
    EXPECT_EQ(told, 0);
}


// A copy destination that records what it is sent, and waits at its first
// send until released, and tells when a send has begun.
class GatedSender : public platform::UdpSender {
public:
    struct Shared {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        bool entered = false;  // a send has begun
        std::vector<std::string> received;
    };
    explicit GatedSender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    bool send(const void* data, std::size_t size) override {
        std::unique_lock<std::mutex> lock(shared_->lock);
        shared_->entered = true;
        shared_->opened.notify_all();
        shared_->opened.wait(lock, [this] { return shared_->open; });
        shared_->received.emplace_back(static_cast<const char*>(data), size);
        return true;
    }

private:
    std::shared_ptr<Shared> shared_;
};

TEST(CopySinkTest, OnItsOwnThreadCopiesGoInOrderAndAFullQueueCountsAsNotSent) {
    auto shared = std::make_shared<GatedSender::Shared>();
    auto main = std::make_shared<Capture>();
    std::vector<std::string> told;
    std::uint64_t failures = 0;
    {
        std::vector<TUIO::CopySink::Copy> copies(1);
        copies[0].destination = "10.0.0.1:3333";
        copies[0].sender = std::make_unique<GatedSender>(shared);
        TUIO::CopySink sink(std::make_unique<servicetest::CaptureSink>(main), std::move(copies),
                            [] { return std::uint64_t{0}; }, [&](const std::string& line) { told.push_back(line); },
                            TUIO::CopySink::Copying::OnThread);
        // The copy is held at its first datagram: the queue takes 64, the
        // rest are not sent. The main destination gets every one at once.
        // The rest follow only once the copies' thread is held, so that the
        // drops all come after it took the first datagram, however late it
        // starts.
        for (int i = 0; i < 70; ++i) {
            const std::string datagram = "datagram " + std::to_string(i);
            sink.send(datagram.data(), datagram.size());
            if (i == 0) {
                std::unique_lock<std::mutex> lock(shared->lock);
                shared->opened.wait(lock, [&] { return shared->entered; });
            }
        }
        EXPECT_EQ(main->datagrams.size(), 70u);
        {
            std::lock_guard<std::mutex> lock(shared->lock);
            shared->open = true;
        }
        shared->opened.notify_all();
        sink.finish();
        failures = sink.copies()[0].failures;
    }
    ASSERT_EQ(shared->received.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(shared->received[static_cast<std::size_t>(i)], "datagram " + std::to_string(i));
    EXPECT_EQ(failures, 6u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "TUIO copy to 10.0.0.1:3333: 6 datagrams could not be sent");
}

}  // namespace
