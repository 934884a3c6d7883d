// Touch input inside the service: each TUIO endpoint's frame injected at its
// commit, beside unchanged TUIO datagrams, held contacts sent again while the
// main loop waits, and frames that change or go.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ServiceTestSupport.h"
#include "devicelib/DeviceLibrary.h"
#include "platform/Clock.h"
#include "service/DeviceSnapshot.h"
#include "service/MouseEmulator.h"
#include "service/TouchService.h"
#include "service/touchinput/TouchInput.h"

using servicetest::Capture;
using servicetest::fakeLibrary;
using servicetest::tuioFrame;
using vexitra::TouchEvent;

namespace {

// Turns each injected frame into one line such as "D0 960,270 | D1 480,540", so a test can compare
// the whole sequence, with contact order, pointer ids and pixel positions, in one check. It
// answers Injected every time, so retries after a busy or refused frame play no part in the tests
// that use it.
class RecordingTouchInjector : public platform::TouchInjector {
public:
    bool initialize(std::uint32_t) override { return true; }
    Result inject(const platform::TouchContact* contacts, std::size_t count) override {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            const auto& c = contacts[i];
            // Down, Update and Up have their own letters; every other phase falls through to C,
            // which the tests read as a cancelled contact.
            const char phase = c.phase == platform::TouchContact::Phase::Down     ? 'D'
                               : c.phase == platform::TouchContact::Phase::Update ? 'M'
                               : c.phase == platform::TouchContact::Phase::Up     ? 'U'
                                                                                  : 'C';
            text += (i ? " | " : "") + std::string(1, phase) + std::to_string(c.pointerId) + " " +
                    std::to_string(c.x) + "," + std::to_string(c.y);
        }
        frames.push_back(text);
        return Result::Injected;
    }
    std::string lastError() const override { return {}; }
    bool desktop(platform::DesktopRect&) const override { return false; }
    std::vector<std::string> frames;
};

// Builds a frame with TUIO on whose touches map straight to pixels: with calibration entries 0 and
// 4 at 1, a touch at 0.5, 0.25 on a 1920 x 1080 display at origin 0 is expected at 960,270. The
// arguments are narrowed to 16 bits, so they must stay within -32768 to 32767.
servicetest::FakeFrame frameOnDisplay(std::uint16_t port, int originX, int width, int height) {
    servicetest::FakeFrame frame = tuioFrame(1, port, "127.0.0.1");
    frame.config.OriginX = static_cast<std::int16_t>(originX);
    frame.config.ResolutionX = static_cast<std::int16_t>(width);
    frame.config.ResolutionY = static_cast<std::int16_t>(height);
    frame.config.DisplayCalibration[0] = 1.0f;
    frame.config.DisplayCalibration[4] = 1.0f;
    return frame;
}

// Member order matters: library and capture come before the service built from them, and the
// injector before the touch input that takes it. Tests using this service step it by hand on their
// own thread, so their results do not depend on scheduling.
class TouchInputServiceTest : public ::testing::Test {
protected:
    // The fake library is state shared between tests; resetting it keeps the frames of one test
    // out of the next. Tests set their own frames after this and before start().
    void SetUp() override { fakeLibrary() = {}; }

    vexitra::DeviceLibrary library{servicetest::fakeEntryPoints()};
    std::shared_ptr<Capture> capture = std::make_shared<Capture>();
    // Time for the service moves only when a test adds to this, which makes the refresh intervals
    // exact.
    std::uint64_t clockMs = 50000;
    vexitra::TouchService service{
        library,
        [this](const std::string& host, int port) {
            return servicetest::capturingPublisher(capture, 6000000, host, port);
        },
        [] { return TUIO::TouchTime::fromMilliseconds(6010); }, [this] { return clockMs; }};
    RecordingTouchInjector injector;
    vexitra::touchinput::TouchInput touchInput{injector};

    std::string start() {
        // Set before the endpoints are read, so that the touch input learns their displays and its
        // messages about them end up in the returned console text.
        service.setTouchInput(&touchInput);
        testing::internal::CaptureStdout();
        service.enumerateEndpoints();
        service.startPublishers();
        // Drops whatever was published while starting, so that tests count only the datagrams
        // their touches cause.
        capture->datagrams.clear();
        return testing::internal::GetCapturedStdout();
    }
    void deliver(const TouchEvent& e) {
        // Queues the event, then polls until nothing is left. Events queued earlier through
        // onTuioTouch alone are therefore handled here as well, ahead of this one.
        service.onTuioTouch(e);
        while (service.pollOnce()) {
        }
    }
};

TEST_F(TouchInputServiceTest, EachCommittedFrameIsInjectedOnceBesideItsDatagram) {
    // Port 3333 on a 1920 x 1080 display; port 3334 on a display without
    // width; the third frame has TUIO off and is no endpoint at all.
    fakeLibrary().frames = {frameOnDisplay(3333, 0, 1920, 1080), frameOnDisplay(3334, 0, 0, 1080),
                            tuioFrame(0, 3335, "127.0.0.1")};
    const std::string console = start();
    EXPECT_NE(console.find("[Service] touch input: the display of TUIO port 3334 is 0 x 1080 pixels, its "
                           "touches are left out\n"),
              std::string::npos)
        << console;

    // The last two values mark the first and the last event of a frame, so these two downs stay
    // pending until an event arrives with the final value 1.
    deliver({3333, 5, vexitra::kTouchDown, 0.5f, 0.25f, 1, 0});
    deliver({3333, 6, vexitra::kTouchDown, 0.25f, 0.25f, 0, 0});
    EXPECT_TRUE(injector.frames.empty()) << "injected before the commit";
    // Closes the frame. Finger 6 went down and moved within it, and both steps fold into a single
    // down at the latest position: 0.25 x 1920 = 480 and 0.5 x 1080 = 540. Pointer ids count from
    // 0 and are not the TUIO ids 5 and 6.
    deliver({3333, 6, vexitra::kTouchMove, 0.25f, 0.5f, 0, 1});
    deliver({3334, 1, vexitra::kTouchDown, 0.5f, 0.5f, 1, 1});
    deliver({3335, 1, vexitra::kTouchDown, 0.5f, 0.5f, 1, 1});
    // No refresh is asked for in this half second, so no repeated frame may show up between the
    // two expected ones.
    clockMs += 500;
    deliver({3333, 5, vexitra::kTouchUp, 0.5f, 0.25f, 1, 1});
    EXPECT_EQ(injector.frames,
              (std::vector<std::string>{"D0 960,270 | D1 480,540", "U0 960,270 | M1 480,540"}));
    // The TUIO side went on as without touch input: a datagram per
    // committed frame of each endpoint.
    EXPECT_EQ(capture->datagrams.size(), 3u);

    // Contact 1 is held and no frame comes: the main loop's wait ends in
    // time to send it again, as long as it is held.
    const std::uint32_t due = vexitra::touchinput::TouchInput::kRefreshMs;
    // The last frame was injected at this very clock value, so the full interval is still to run.
    EXPECT_EQ(service.refreshTouchContacts(), due);
    for (int i = 0; i < 3; ++i) {
        clockMs += due;
        EXPECT_EQ(service.refreshTouchContacts(), due);
        EXPECT_EQ(injector.frames.back(), "M1 480,540");
    }
    // Two committed frames and three repeats.
    EXPECT_EQ(injector.frames.size(), 5u);
    deliver({3333, 6, vexitra::kTouchUp, 0.25f, 0.5f, 1, 1});
    EXPECT_EQ(service.refreshTouchContacts(), vexitra::TouchEventRing::kWaitForever);
}

TEST_F(TouchInputServiceTest, ADisplayChangedWhileRunningCancelsItsContactsAndTakesEffectForTheNextTouch) {
    fakeLibrary().frames = {frameOnDisplay(3333, 0, 1920, 1080)};
    start();
    deliver({3333, 1, vexitra::kTouchDown, 0.5f, 0.5f, 1, 1});
    // The controller moves the display to the right of another one.
    fakeLibrary().frames = {frameOnDisplay(3333, 1920, 1280, 1024)};
    testing::internal::CaptureStdout();
    // Cancels the contact at its old position, 960,540, before the new display applies.
    service.updateEndpoints(vexitra::readDeviceSnapshot(library));
    testing::internal::GetCapturedStdout();
    // Finger 1 lost its contact with the old display, so its move injects nothing. Finger 2 starts
    // on the new one: 1920 + 0.5 x 1280 = 2560 and 0.5 x 1024 = 512.
    deliver({3333, 1, vexitra::kTouchMove, 0.5f, 0.5f, 1, 0});
    deliver({3333, 2, vexitra::kTouchDown, 0.5f, 0.5f, 0, 1});
    EXPECT_EQ(injector.frames,
              (std::vector<std::string>{"D0 960,540", "C0 960,540", "D0 2560,512"}));
    // The same endpoint goes on: no new publisher, no farewell.
    EXPECT_EQ(capture->datagrams.size(), 2u);
}

TEST_F(TouchInputServiceTest, EventsQueuedBeforeAReadingKeepTheDisplayTheyWereMadeUnder) {
    fakeLibrary().frames = {frameOnDisplay(3333, 0, 1920, 1080), frameOnDisplay(3334, 0, 1920, 1080)};
    start();
    deliver({3334, 1, vexitra::kTouchDown, 0.25f, 0.25f, 1, 1});
    // Queued, not yet taken by the main loop, when the reading comes: port
    // 3333 moved to the right, port 3334 unplugged.
    service.onTuioTouch({3333, 1, vexitra::kTouchDown, 0.5f, 0.5f, 1, 1});
    service.onTuioTouch({3334, 1, vexitra::kTouchMove, 0.5f, 0.5f, 1, 1});
    fakeLibrary().frames = {frameOnDisplay(3333, 1920, 1280, 1024)};
    testing::internal::CaptureStdout();
    // Has to work off the two queued events under the old displays before it applies the reading.
    // Otherwise finger 1 of port 3333 would land at 2560,512 instead of 960,540, and the last move
    // of port 3334 would be lost with its endpoint.
    service.updateEndpoints(vexitra::readDeviceSnapshot(library));
    testing::internal::GetCapturedStdout();
    // Both earlier contacts are cancelled by now, so pointer id 0 is free and is used again.
    deliver({3333, 2, vexitra::kTouchDown, 0.5f, 0.5f, 1, 1});
    EXPECT_EQ(injector.frames, (std::vector<std::string>{
                                   "D0 480,270",
                                   "M0 480,270 | D1 960,540",
                                   "M0 960,540 | M1 960,540",
                                   "C0 960,540 | M1 960,540",  // 3334 went
                                   "C1 960,540",               // 3333's display moved
                                   "D0 2560,512",
                               }));
}

// The running main loop with the system's clock: a finger held still, of
// which the library says nothing more, is sent again while the loop would
// otherwise sleep; once it lifts, nothing more goes.
TEST_F(TouchInputServiceTest, TheRunningMainLoopWakesToSendAHeldContactAgain) {
    // Counts only frames with exactly one contact. The counter is atomic because the loop thread
    // injects while the test thread reads it.
    struct CountingInjector : platform::TouchInjector {
        bool initialize(std::uint32_t) override { return true; }
        Result inject(const platform::TouchContact*, std::size_t count) override {
            if (count == 1) frames.fetch_add(1);
            return Result::Injected;
        }
        std::string lastError() const override { return {}; }
        bool desktop(platform::DesktopRect&) const override { return false; }
        std::atomic<int> frames{0};
    } counting;
    vexitra::touchinput::TouchInput input{counting};
    fakeLibrary().frames = {frameOnDisplay(3333, 0, 1920, 1080)};
    // A second service on the real clock, since the fixture's clock stands still unless a test
    // moves it and no repeat would ever fall due.
    vexitra::TouchService live{library,
                               [this](const std::string& host, int port) {
                                   return servicetest::capturingPublisher(capture, 6000000, host, port);
                               },
                               {}, &platform::tickCountMs};
    live.setTouchInput(&input);
    testing::internal::CaptureStdout();
    live.enumerateEndpoints();
    live.startPublishers();
    testing::internal::GetCapturedStdout();
    std::atomic<bool> stop{false};
    std::thread loop([&] { live.runMainLoopUntil(stop); });
    // Polls for up to 2000 x 5 ms, ten seconds, so a slow machine delays the test instead of
    // failing it.
    const auto waitFor = [&](int frames) {
        for (int i = 0; i < 2000 && counting.frames.load() < frames; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return counting.frames.load() >= frames;
    };
    live.onTuioTouch({3333, 1, vexitra::kTouchDown, 0.5f, 0.5f, 1, 1});
    // One event was sent, so at least three of the four frames must be repeats.
    EXPECT_TRUE(waitFor(4)) << counting.frames.load() << " frames: the held finger was not sent again";
    live.onTuioTouch({3333, 1, vexitra::kTouchUp, 0.5f, 0.5f, 1, 1});
    // The flag is set before the wake; the other way round, the loop could wake, find it still
    // false and go back to sleep. The join keeps the service and the flag alive for as long as the
    // thread uses them.
    stop.store(true);
    live.wakeMainLoop();
    loop.join();
}

TEST_F(TouchInputServiceTest, WithoutTouchInputNothingIsDueAndMouseEmulationInjects) {
    // start() was not called, so the service has no touch input and nothing limits the main loop's
    // wait.
    EXPECT_EQ(service.refreshTouchContacts(), vexitra::TouchEventRing::kWaitForever);

    struct CountingInjector : platform::InputInjector {
        bool available() const override { return true; }
        void setCursorPos(int, int) override { ++calls; }
        void leftDown() override { ++calls; }
        void leftUp() override { ++calls; }
        void moveZero() override { ++calls; }
        int calls = 0;
    } mouseInjector;
    vexitra::MouseEmulator mouse(mouseInjector);
    mouse.onMouseEvent(vexitra::MouseEmulator::kLeftDown, 10, 10);
    EXPECT_EQ(mouseInjector.calls, 2);
    // Touch input active: the library's mouse events stay out.
    mouse.setTouchInputActive(true);
    // The count staying at 2 shows that even the release of a button pressed earlier is held back
    // once touch input is active.
    mouse.onMouseEvent(vexitra::MouseEmulator::kMove, 20, 20);
    mouse.onMouseEvent(vexitra::MouseEmulator::kLeftUp, 20, 20);
    EXPECT_EQ(mouseInjector.calls, 2);
}

}  // namespace
