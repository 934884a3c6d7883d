/*
 * Runs a TouchService against a fake device library and checks which frames get a TUIO publisher,
 * what the console prints and which datagrams go out. A test puts frames into fakeLibrary(), calls
 * start() to fill the endpoint table and make the publishers, then passes events in with deliver()
 * and reads the datagrams back as text from the shared capture. Events handed in before start()
 * find no publisher and are dropped, so the order matters. Two clocks are moved by hand: nowMs
 * between touch frames and clockMs for the idle keep-alives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ServiceTestSupport.h"
#include "devicelib/DeviceLibrary.h"
#include "service/TouchService.h"
#include "tests/support/ServiceRig.h"

using servicetest::Capture;
using servicetest::describeAll;
using servicetest::fakeLibrary;
using servicetest::tuioFrame;
using vexitra::EndpointKeyBuffer;
using vexitra::endpointKeyText;
using vexitra::TouchEvent;

namespace {

// By default an event neither opens nor commits a frame, so a test that expects a datagram has to
// pass commit as 1. In the types used here 1 lifts a touch, 2 puts it down, 3 moves it, and 7 does
// nothing to it.
TouchEvent event(int key, int id, int type, float x = 0.5f, float y = 0.5f, int begin = 0,
                 int commit = 0) {
    return TouchEvent{key, id, type, x, y, begin, commit};
}

class TouchServiceTest : public ::testing::Test, public testsupport::ServiceRig {
protected:
    struct Created {
        std::string host;
        int port;
    };

    // Every publisher records into the one capture.
    TouchServiceTest()
        : ServiceRig(servicetest::fakeEntryPoints(), [this](const std::string& host, int port) {
              // The ServiceRig base is constructed before capture and created, so this factory
              // must not run until the fixture is complete. It is needed once start() makes the
              // publishers.
              created.push_back({host, port});
              return std::make_unique<servicetest::CaptureSink>(capture);
          }) {}
    // The fake library is one object for the whole process; without the reset, frames and recorded
    // calls of an earlier test would leak into the next.
    void SetUp() override { fakeLibrary() = {}; }

    std::shared_ptr<Capture> capture = std::make_shared<Capture>();
    std::vector<Created> created;

    // Enumerates and starts the publishers; answers the console output.
    std::string start() {
        testing::internal::CaptureStdout();
        startService();
        // A new publisher announces itself with an empty alive list; dropping that here leaves a
        // test with what its own events cause.
        capture->datagrams.clear();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(TouchServiceTest, SharedPortGoesToTheLowerDeviceIndex) {
    fakeLibrary().frames = {tuioFrame(1, 3333, "10.0.0.1"), tuioFrame(1, 3333, "10.0.0.2"),
                            tuioFrame(1, 3334, "10.0.0.3")};
    EXPECT_EQ(start(),
              "[Service] link_Device_count = 3 \n"
              "tuio_server start 10.0.0.1 3333\n"
              "tuio_server start 10.0.0.3 3334\n");
    // The host configuration is read once per device in index order, even for the frame that then
    // loses its port.
    EXPECT_EQ(fakeLibrary().hostConfigCalls, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(service.endpoints()->size(), 2u);
    EXPECT_EQ(service.endpoints()->at("3333")->host, "10.0.0.1");
}

TEST_F(TouchServiceTest, FramesWithTuioOffOrUnfilledRecordsClaimNoPort) {
    servicetest::FakeFrame unfilled = tuioFrame(1, 4000, "10.0.0.9");
    unfilled.filled = false;
    // Modes 0 and -1 count as off, 1 and 2 as on. The first frame names port 3333 too but is off,
    // so the port is still free for 10.0.0.2.
    fakeLibrary().frames = {tuioFrame(0, 3333, "10.0.0.1"), tuioFrame(2, 3333, "10.0.0.2"),
                            tuioFrame(-1, 5000, "10.0.0.3"), unfilled};
    EXPECT_EQ(start(),
              "[Service] link_Device_count = 4 \n"
              "tuio_server start 10.0.0.2 3333\n");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].host, "10.0.0.2");
}

// The address field is 20 bytes and need not end in a NUL; the host text
// stops at the first NUL or at the field's end, never in the next field.
TEST_F(TouchServiceTest, HostTextStopsAtTheFirstNulWithinTheTwentyByteField) {
    struct Case {
        const char* bytes;  // the whole field
        // Needed because the first text has a NUL inside: 8 characters, the NUL and 4 more make 13
        // bytes, where strlen would stop at 8. The second fills all 20 bytes and leaves no room
        // for a NUL.
        std::size_t length;
        std::string host;
    };
    const Case cases[] = {
        {"10.0.0.1\0junk", 13, "10.0.0.1"},
        {"abcdefghijklmnopqrst", 20, "abcdefghijklmnopqrst"},
    };
    for (const auto& c : cases) {
        fakeLibrary() = {};
        servicetest::FakeFrame frame = tuioFrame(1, 3333, "");
        std::memcpy(frame.config.TuioAddress, c.bytes, c.length);
        // Non-zero bytes right behind the field, where an unbounded read would run on.
        std::memset(frame.config.DisplayCalibration, 'X', sizeof frame.config.DisplayCalibration);
        fakeLibrary().frames = {frame};
        // A library and a service for this case alone, so no endpoint of the case before can
        // answer for it.
        vexitra::DeviceLibrary lib(servicetest::fakeEntryPoints());
        vexitra::TouchService fresh(lib, [](const std::string& host, int port) {
            return servicetest::capturingPublisher(std::make_shared<Capture>(), 6000000, host, port);
        });
        testing::internal::CaptureStdout();
        // Enumeration fills the table from which startPublishers() then works, so it has to come
        // first.
        fresh.enumerateEndpoints();
        fresh.startPublishers();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[Service] link_Device_count = 1 \ntuio_server start " + c.host + " 3333\n");
        ASSERT_EQ(fresh.endpoints()->size(), 1u);
        EXPECT_EQ(fresh.endpoints()->at("3333")->host, c.host);
    }
}

// As a signed 16-bit number 40000 would read as -25536. The table key, the console line, the port
// given to the factory and the lookup of the event's key all have to agree on the unsigned value.
TEST_F(TouchServiceTest, HighPortIsKeyedPrintedAndRoutedUnsigned) {
    fakeLibrary().frames = {tuioFrame(1, 40000, "127.0.0.1")};
    EXPECT_EQ(start(), "[Service] link_Device_count = 1 \ntuio_server start 127.0.0.1 40000\n");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].port, 40000);
    ASSERT_NE(service.endpoints()->find("40000"), service.endpoints()->end());
    deliver(event(40000, 1, 2, 0.5f, 0.5f, 1, 1));
    EXPECT_EQ(describeAll(capture->datagrams),
              std::vector<std::string>{"/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.5 0.5 0 0 0 | /tuio/2Dcur fseq 0"});
}

TEST(EndpointKeyText, IsTheDecimalTextOfAnyInt) {
    // The last value is the smallest int, written as a subtraction because 2147483648 does not fit
    // an int. Its negation does not fit either, which makes it the hard case for a conversion that
    // drops the sign first.
    for (int port : {0, 7, -1, 3333, 65535, 2147483647, -2147483647 - 1}) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%d", port);
        EndpointKeyBuffer buffer;
        EXPECT_EQ(endpointKeyText(port, buffer), expected);
        // Both forms must give the same text, or a key made with one would not be found with the
        // other.
        EXPECT_EQ(endpointKeyText(port), expected);
    }
}

TEST_F(TouchServiceTest, NoDevicesLeavesAnEmptyTable) {
    EXPECT_EQ(start(), "[Service] link_Device_count = 0 \n");
    EXPECT_TRUE(service.endpoints()->empty());
    // No endpoint has this key, so nothing is queued and pollOnce() has nothing to handle.
    service.onTuioTouch(event(3333, 1, 2, 0.5f, 0.5f, 1, 1));
    EXPECT_FALSE(service.pollOnce());
}

TEST_F(TouchServiceTest, EventsBeforeTheTableIsCompleteAreDropped) {
    fakeLibrary().frames = {tuioFrame(1, 3333, "127.0.0.1")};
    service.onTuioTouch(event(3333, 1, 2));
    EXPECT_TRUE(service.ring().empty());
    testing::internal::CaptureStdout();
    service.enumerateEndpoints();
    // Ends the capture and discards the text. gtest allows one stdout capture at a time, so an
    // open one would abort the next test that starts its own.
    testing::internal::GetCapturedStdout();
    service.onTuioTouch(event(3333, 1, 2));  // table there, publisher not yet
    EXPECT_TRUE(service.ring().empty());
}

TEST_F(TouchServiceTest, OneEventOpensTouchesAndCommitsInThatOrder) {
    fakeLibrary().frames = {tuioFrame(1, 3333, "127.0.0.1")};
    start();
    // Opens frame 0 and puts the touch down without a commit, so nothing is sent yet. The next
    // event opens frame 1, moves the touch and commits, which is why a single datagram with fseq 1
    // carries the new cursor at 0.4.
    deliver(event(3333, 11, 2, 0.2f, 0.3f, 1, 0));
    nowMs += 10;
    deliver(event(3333, 11, 3, 0.4f, 0.3f, 1, 1));
    // The move happened after the frame had opened (so it took the frame
    // time and got a set) and before the commit (so the set went out).
    const auto sent = describeAll(capture->datagrams);
    ASSERT_EQ(sent.size(), 1u);
    // Checks the start of the text only, because the speed and acceleration of the move follow.
    // The cursor is named by its session, 1, not by touch id 11.
    EXPECT_EQ(sent[0].rfind("/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.4 0.3 ", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find(" | /tuio/2Dcur fseq 1"), std::string::npos) << sent[0];
}

TEST_F(TouchServiceTest, DropsOnlyEventsWithBothTouchIdAndTypeZero) {
    fakeLibrary().frames = {tuioFrame(1, 3333, "127.0.0.1")};
    start();
    struct Case {
        TouchEvent e;
        int frameNumber;  // the publisher's after the event
        std::vector<std::string> sent;
    };
    // The cases share one publisher and build on each other. The frame number stays -1 while the
    // first event is dropped, becomes 0 when type 7 opens a frame and 1 when touch id 0 comes
    // down. Key 9999 has no endpoint and the last event opens no frame, so both leave it at 1.
    const Case cases[] = {
        {event(3333, 0, 0, 0.5f, 0.5f, 1, 1), -1, {}},
        // Type 7 only opens and commits the frame; nothing changed, nothing due.
        {event(3333, 7, 7, 0.5f, 0.5f, 1, 1), 0, {}},
        {event(3333, 0, 2, 0.5f, 0.5f, 1, 1), 1,
         {"/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.5 0.5 0 0 0 | /tuio/2Dcur fseq 1"}},
        {event(9999, 5, 2, 0.5f, 0.5f, 1, 1), 1, {}},
        {event(3333, 5, 7, 0.5f, 0.5f, 0, 0), 1, {}},
    };
    const TUIO::TuioPublisher& publisher = *service.endpoints()->at("3333")->publisher();
    for (const auto& c : cases) {
        capture->datagrams.clear();
        deliver(c.e);
        EXPECT_EQ(describeAll(capture->datagrams), c.sent)
            << "key " << c.e.endpointKey << " id " << c.e.touchId << " type " << c.e.eventType;
        EXPECT_EQ(publisher.frameNumber(), c.frameNumber);
    }
    // The one cursor is touch id 0; the type 7 events and the unknown key added none.
    EXPECT_EQ(publisher.cursorCount(), 1u);
}

// A client that lost the datagram of the last touch up, or that started while
// nobody touched the frame, learns the live cursors from the keep-alives that
// a quiet publisher repeats once a second; they stop as soon as frames come.
TEST_F(TouchServiceTest, QuietPublisherRepeatsAliveOncePerSecondUntilFramesResume) {
    fakeLibrary().frames = {tuioFrame(1, 3333, "127.0.0.1")};
    start();
    // The cursor half of a keep-alive carries -1 while the 2Dobj half repeats the last frame
    // number. Keep-alives use up no numbers, so frames count on as 0, 1, 2 across them.
    const std::string idleCursor = "/tuio/2Dcur fseq -1";
    struct Step {
        const char* what;
        std::uint64_t clock;
        std::vector<TouchEvent> events;  // each committed in a frame of its own
        std::vector<std::string> sent;
        std::uint32_t nextDueIn;
    };
    // The deadline is a second after the last commit or keep-alive. The frame at 51500 moves it to
    // 52500, so 500 ms remain at 52000. After the stall it counts from the late round at 57650,
    // not from the missed ones. The frame at 58900 moves it to 59900, so nothing is due at 59850.
    const Step steps[] = {
        {"started, nothing touched yet", 50999, {}, {}, 1},
        {"a second after creation", 51000, {},
         {"/tuio/2Dcur alive | " + idleCursor, "/tuio/2Dobj alive | /tuio/2Dobj fseq -1"}, 1000},
        {"a finger comes down", 51500, {event(3333, 7, 2, 0.25f, 0.5f, 1, 1)},
         {"/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.25 0.5 0 0 0 | /tuio/2Dcur fseq 0"}, 1000},
        {"the frame's commit put the deadline off", 52000, {}, {}, 500},
        {"held a second without frames", 52500, {},
         {"/tuio/2Dcur alive 1 | " + idleCursor, "/tuio/2Dobj alive | /tuio/2Dobj fseq 0"}, 1000},
        {"lifted", 52600, {event(3333, 7, 1, 0.25f, 0.5f, 1, 1)},
         {"/tuio/2Dcur alive | /tuio/2Dcur fseq 1"}, 1000},
        {"not yet a second after the lift", 53599, {}, {}, 1},
        {"a second after the lift", 53600, {},
         {"/tuio/2Dcur alive | " + idleCursor, "/tuio/2Dobj alive | /tuio/2Dobj fseq 1"}, 1000},
        {"and the next second", 54600, {},
         {"/tuio/2Dcur alive | " + idleCursor, "/tuio/2Dobj alive | /tuio/2Dobj fseq 1"}, 1000},
        // A loop held up for seconds sends one round, not one per missed second.
        {"after a stall of three seconds", 57650, {},
         {"/tuio/2Dcur alive | " + idleCursor, "/tuio/2Dobj alive | /tuio/2Dobj fseq 1"}, 1000},
        {"touches resume: the frame number goes on from the frames", 58000,
         {event(3333, 8, 2, 0.75f, 0.5f, 1, 1)},
         {"/tuio/2Dcur alive 2 | /tuio/2Dcur set 2 0.75 0.5 0 0 0 | /tuio/2Dcur fseq 2"}, 1000},
        // Frames that change nothing (type 7 only opens and commits) still
        // count as frames: the client hears from them.
        {"frames keep coming", 58900, {event(3333, 8, 7, 0.75f, 0.5f, 1, 1)}, {}, 1000},
        {"no idle keep-alive while they do", 59850, {event(3333, 8, 7, 0.75f, 0.5f, 1, 1)}, {},
         1000},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        capture->datagrams.clear();
        // Set before the events, since a commit puts the deadline off from this clock's time.
        clockMs = step.clock;
        for (const auto& e : step.events) {
            nowMs += 10;
            deliver(e);
        }
        EXPECT_EQ(service.sendDueIdleKeepAlives(), step.nextDueIn);
        EXPECT_EQ(describeAll(capture->datagrams), step.sent);
    }
}

TEST_F(TouchServiceTest, KeepAlivesNeedAPublisher) {
    EXPECT_EQ(service.sendDueIdleKeepAlives(), vexitra::TouchEventRing::kWaitForever);
    fakeLibrary().frames = {tuioFrame(0, 3333, "127.0.0.1")};  // TUIO off
    start();
    // Well past a second, yet without a publisher there is no deadline to wait for.
    clockMs += 5000;
    EXPECT_EQ(service.sendDueIdleKeepAlives(), vexitra::TouchEventRing::kWaitForever);
    EXPECT_TRUE(capture->datagrams.empty());
}

TEST_F(TouchServiceTest, ConcurrentCallbacksAreSerialisedIntoTheRing) {
    fakeLibrary().frames = {tuioFrame(1, 3333, "127.0.0.1")};
    start();
    constexpr int kPerThread = 5000;
    std::atomic<bool> stop{false};
    // Needs no atomic: the reader thread alone changes it, and the test reads it after joining
    // that thread.
    std::uint64_t taken = 0;
    std::thread reader([&] {
        TouchEvent e;
        while (!stop.load()) {
            if (service.ring().pop(e)) ++taken;
        }
        while (!service.ring().empty())
            if (service.ring().pop(e)) ++taken;
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([&, t] {
            for (int i = 1; i <= kPerThread; ++i) service.onTuioTouch(event(3333, t * kPerThread + i, 3));
        });
    for (auto& w : writers) w.join();
    // Stop is set only after all writers have ended, so the reader's last drain sees every queued
    // event. Set earlier, the reader could leave while events still come, and the sum would fall
    // short.
    stop.store(true);
    reader.join();
    // A full ring may drop events but has to count them: taken and dropped together make 15000,
    // whatever the timing. A push lost between two threads would show here.
    EXPECT_EQ(taken + service.ring().droppedCount(), 3u * kPerThread);
}

}  // namespace
