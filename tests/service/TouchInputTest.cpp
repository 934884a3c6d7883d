// Touch input driving an injector: what reaches the system and when, and
// what the console is told when a display, the desktop, the contact limit or
// the system gets in the way.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "service/touchinput/TouchInput.h"

namespace {

using vexitra::TouchEvent;
using vexitra::touchinput::TouchInput;
using Result = platform::TouchInjector::Result;

// Records frames by phase letter and pointer id only, without positions, and lets a test script
// how the system behaves: whether it initializes, how it answers each frame and which desktop it
// reports.
class RecordingTouchInjector : public platform::TouchInjector {
public:
    bool initialize(std::uint32_t maxContacts) override {
        initialized.push_back(maxContacts);
        return initializes;
    }
    Result inject(const platform::TouchContact* contacts, std::size_t count) override {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            const auto& c = contacts[i];
            const char phase = c.phase == platform::TouchContact::Phase::Down     ? 'D'
                               : c.phase == platform::TouchContact::Phase::Update ? 'M'
                               : c.phase == platform::TouchContact::Phase::Up     ? 'U'
                                                                                  : 'C';
            text += (i ? " | " : "") + std::string(1, phase) + std::to_string(c.pointerId);
        }
        // Recorded before the answer is chosen, so attempts answered Busy or Refused appear in the
        // list like accepted ones.
        frames.push_back(text);
        if (answers.empty()) return Result::Injected;
        const Result answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // This text turns up in brackets in the expected console lines about failed injection.
    std::string lastError() const override { return "error 5"; }
    bool desktop(platform::DesktopRect& out) const override {
        out = screen;
        return screenKnown;
    }

    bool initializes = true;
    // Taken from the front, one for each inject call; an empty queue means every further frame is
    // accepted.
    std::deque<Result> answers;  // then Injected
    // While false, the rectangle is still copied out but reported as unknown, so displays are not
    // checked against a desktop.
    bool screenKnown = false;
    platform::DesktopRect screen;
    std::vector<std::uint32_t> initialized;
    std::vector<std::string> frames;
};

// Everything not set here is zero. A width or height of 0 gives a display without area, and
// originX places it beside another one.
vexitra::HostConfig display(int width, int height, int originX = 0) {
    vexitra::HostConfig config{};
    config.TuioMode = 1;
    config.OriginX = static_cast<std::int16_t>(originX);
    config.ResolutionX = static_cast<std::int16_t>(width);
    config.ResolutionY = static_cast<std::int16_t>(height);
    config.DisplayCalibration[0] = 1.0f;
    config.DisplayCalibration[4] = 1.0f;
    return config;
}

// All touches sit at the middle of their display, as these tests look at phases and ids. No frame
// marks are set; the fixture commits frames itself.
TouchEvent touch(int port, int id, int type) {
    TouchEvent event;
    event.endpointKey = port;
    event.touchId = id;
    event.eventType = type;
    event.x = 0.5f;
    event.y = 0.5f;
    return event;
}

// The injector is declared first because the touch input is built from it. These tests drive
// TouchInput directly, without service, queue or thread, and pass the time in with each call.
class TouchInputTest : public ::testing::Test {
protected:
    RecordingTouchInjector injector;
    TouchInput input{injector};
    std::uint64_t now = 1000;

    // One committed frame of the port with these events.
    void frame(std::vector<TouchEvent> events, int port = 3333) {
        // The events only change pending state; the commit is what injects. The clock then moves
        // on 20 ms, so after this call the frame's own time is now - 20, which matters to tests
        // that compute due times.
        for (const auto& e : events) input.onTouchEvent(e);
        input.onFrameCommitted(port, now);
        now += 20;
    }
    std::vector<std::string> frames(std::initializer_list<const char*> list) {
        return std::vector<std::string>(list.begin(), list.end());
    }
};

TEST_F(TouchInputTest, StartAsksForTheFullContactLimit) {
    EXPECT_TRUE(input.start());
    // A failed initialization is passed on to the caller, and every start() asks again, hence two
    // recorded requests.
    injector.initializes = false;
    EXPECT_FALSE(input.start());
    EXPECT_EQ(injector.initialized, (std::vector<std::uint32_t>{256, 256}));
}

TEST_F(TouchInputTest, OneInjectedFramePerCommittedFrameWhileContactsLive) {
    input.addFrame(3333, display(1920, 1080), now);
    frame({touch(3333, 1, vexitra::kTouchDown)});
    // No event, yet the live contact goes out again as an update. The same empty commit after the
    // up injects nothing, so four commits make three frames.
    frame({});
    frame({touch(3333, 1, vexitra::kTouchUp)});
    frame({});
    EXPECT_EQ(injector.frames, frames({"D0", "M0", "U0"}));
}

TEST_F(TouchInputTest, HeldContactsAreSentAgainBeforeTheSystemCancelsThemAndNothingIsDueWithoutAny) {
    input.addFrame(3333, display(1920, 1080), now);
    EXPECT_EQ(input.serviceContacts(now), TouchInput::kNothingDue);
    now = 1000;
    frame({touch(3333, 1, vexitra::kTouchDown)});  // injected at 1000
    // What is due, measured from the last injected frame, and what goes.
    struct Step {
        std::uint64_t at;
        std::uint32_t due;
        std::size_t framesSoFar;
    };
    // The interval is 60 ms from the last injected frame: at 1030 there are 1000 + 60 - 1030 = 30
    // left, and at 1060 the contact is sent and the count starts over. At 1200 the refresh is 80
    // ms late and at 1500 far later, yet each call sends one frame and does not catch up on the
    // intervals it slept through.
    const Step steps[] = {
        {1000, 60, 1}, {1030, 30, 1}, {1059, 1, 1}, {1060, 60, 2}, {1100, 20, 2}, {1200, 60, 3}, {1500, 60, 4},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(input.serviceContacts(s.at), s.due) << s.at;
        EXPECT_EQ(injector.frames.size(), s.framesSoFar) << s.at;
    }
    // A committed frame counts as well.
    now = 1530;
    frame({});
    // The frame committed at 1530 restarted the interval, so at 1540 there are 50 ms left.
    EXPECT_EQ(input.serviceContacts(1540), 50u);
    EXPECT_EQ(injector.frames.back(), "M0");
    now = 1550;
    frame({touch(3333, 1, vexitra::kTouchUp)});
    // The last contact lifted at 1550; however late the call, there is nothing to repeat.
    EXPECT_EQ(input.serviceContacts(5000), TouchInput::kNothingDue);
    EXPECT_EQ(injector.frames, frames({"D0", "M0", "M0", "M0", "M0", "U0"}));
}

TEST_F(TouchInputTest, FrameTheSystemWasNotReadyForGoesAgainSoonUnchanged) {
    input.addFrame(3333, display(1920, 1080), now);
    frame({touch(3333, 1, vexitra::kTouchDown)});
    // A tap right behind it; the system is not ready for the up.
    injector.answers = {Result::Busy, Result::Busy};
    testing::internal::CaptureStdout();
    // Kept aside because frame() moves the clock past the time of the commit.
    const std::uint64_t upAt = now;
    frame({touch(3333, 1, vexitra::kTouchUp)});
    // One millisecond in, nothing is sent yet and the rest of the retry delay is returned. A retry
    // that meets Busy again starts a full delay, and an accepted up leaves nothing due. Two busy
    // answers still give a single console line.
    EXPECT_EQ(input.serviceContacts(upAt + 1), TouchInput::kBusyRetryMs - 1);
    EXPECT_EQ(input.serviceContacts(upAt + TouchInput::kBusyRetryMs), TouchInput::kBusyRetryMs);
    EXPECT_EQ(input.serviceContacts(upAt + 2 * TouchInput::kBusyRetryMs), TouchInput::kNothingDue);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Service] touch injection failed (error 5): the same frame goes again\n");
    EXPECT_EQ(injector.frames, frames({"D0", "U0", "U0", "U0"}));
}

TEST_F(TouchInputTest, RefusedFramesAreToldAtMostOnceASecondAndOnlyHeldContactsComeDownAgain) {
    input.addFrame(3333, display(1920, 1080), now);
    frame({touch(3333, 1, vexitra::kTouchDown), touch(3333, 2, vexitra::kTouchDown)});
    // More than the 126 refused commits below use up; the rest is cleared before the system
    // accepts again.
    for (int i = 0; i < 130; ++i) injector.answers.push_back(Result::Refused);
    testing::internal::CaptureStdout();
    frame({touch(3333, 2, vexitra::kTouchUp)});        // refused: the system ended both
    // The refusals run from 1020 to 3520 on the test clock, so the message appears at 1020, 2020
    // and 3020: three lines for 126 failures.
    for (int i = 0; i < 125; ++i) frame({});            // 2.5 s of refusals
    injector.answers.clear();
    frame({});
    frame({});
    const std::string line =
        "[Service] touch injection failed (error 5): the contacts still held come down again when it works\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line + line + line);
    ASSERT_GE(injector.frames.size(), 4u);
    // The refused frame carried the up of finger 2. From the next one on, only finger 1 is
    // offered, and as a new down, since an update would refer to a contact the system has ended.
    // It remains a down until one is accepted, then turns into an update.
    EXPECT_EQ(injector.frames[1], "M0 | U1");
    EXPECT_EQ(injector.frames[2], "D0");
    EXPECT_EQ(injector.frames[injector.frames.size() - 2], "D0");
    EXPECT_EQ(injector.frames.back(), "M0");
}

TEST_F(TouchInputTest, DisplayWithoutAreaIsToldOnceForEachChangeAndItsFramesInjectNothing) {
    // Each reading in turn, with what the console says about it.
    struct Reading {
        int port, width, height;
        const char* told;
    };
    const std::string leftOut3334 =
        "[Service] touch input: the display of TUIO port 3334 is 0 x 1080 pixels, its touches are left out\n";
    const std::string leftOut3333 =
        "[Service] touch input: the display of TUIO port 3333 is 1920 x 0 pixels, its touches are left out\n";
    const Reading readings[] = {
        {3333, 1920, 1080, ""},
        {3334, 0, 1080, leftOut3334.c_str()},
        {3334, 0, 1080, ""},                   // unchanged and empty: nothing again
        {3333, 1920, 0, leftOut3333.c_str()},  // lost its area on a re-read: once
        {3333, 1920, 0, ""},
        {3333, 1920, 1080, ""},
        {3333, 1920, 0, leftOut3333.c_str()},
        {3333, 1920, 1080, ""},
    };
    // Adding a port again replaces its display. The message comes when a reading changes the
    // display to one without area, so port 3333 is told a second time after it had regained its
    // area in between.
    for (const Reading& r : readings) {
        testing::internal::CaptureStdout();
        input.addFrame(r.port, display(r.width, r.height), now);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.told) << r.port << " " << r.width << "x" << r.height;
    }
    frame({touch(3333, 1, vexitra::kTouchDown)});
    // Finger 1 of port 3333 is still held, yet neither the commit of a display without area nor
    // that of an unknown port repeats it: D0 remains the only frame.
    input.onTouchEvent(touch(3334, 1, vexitra::kTouchDown));
    input.onFrameCommitted(3334, now);
    input.onFrameCommitted(4444, now);
    EXPECT_EQ(injector.frames, frames({"D0"}));
}

TEST_F(TouchInputTest, FramesThatGoOrChangeTheirDisplayCancelTheirContacts) {
    input.addFrame(3333, display(1920, 1080), now);
    input.addFrame(3334, display(1280, 1024, 1920), now);
    frame({touch(3333, 1, vexitra::kTouchDown)});
    frame({touch(3334, 1, vexitra::kTouchDown)}, 3334);
    // The same display read again changes nothing.
    input.addFrame(3334, display(1280, 1024, 1920), now);
    // Moving the origin from 1920 to 1900 is enough to cancel contact 1, while contact 0 of the
    // other display goes along as an update: "M0 | C1".
    input.addFrame(3334, display(1280, 1024, 1900), now);
    // The commit itself still counts, so contact 0 is sent again as "M0" even though the move is
    // ignored.
    frame({touch(3334, 1, vexitra::kTouchMove)}, 3334);  // its finger stays out
    input.removeFrame(3333, now);
    // Removing an unknown port injects nothing, as does cancelling a second time when no contact
    // is left.
    input.removeFrame(4444, now);
    frame({touch(3333, 2, vexitra::kTouchDown)});        // a frame that went takes nothing
    frame({touch(3334, 2, vexitra::kTouchDown)}, 3334);
    input.cancelAllContacts(now);
    input.cancelAllContacts(now);
    EXPECT_EQ(injector.frames, frames({"D0", "M0 | D1", "M0 | C1", "M0", "C0", "D0", "C0"}));
}

TEST_F(TouchInputTest, DesktopChangeEndsEveryContactAndTellsOfTheDisplaysOffIt) {
    injector.screenKnown = true;
    injector.screen = {0, 0, 3200, 1080};
    // The desktop is set up before this, so the displays added next are checked against it.
    ASSERT_TRUE(input.start());
    testing::internal::CaptureStdout();
    input.addFrame(3333, display(1920, 1080), now);
    input.addFrame(3334, display(1280, 1024, 1920), now);
    // Starts exactly where the desktop ends, at 3200, which already counts as off it; port 3334
    // ends at 1920 + 1280 = 3200 and is still on it.
    input.addFrame(3335, display(1280, 1024, 3200), now);  // beyond the right edge
    frame({touch(3333, 1, vexitra::kTouchDown)});
    frame({touch(3334, 1, vexitra::kTouchDown)}, 3334);
    frame({touch(3335, 1, vexitra::kTouchDown)}, 3335);
    // The right monitor is unplugged: seen at the next refresh.
    injector.screen = {0, 0, 1920, 1080};
    // Two contacts are held and due, but the changed desktop ends them without a frame. Port 3335
    // is told again because the desktop in its message is a new one.
    input.serviceContacts(now + TouchInput::kRefreshMs);
    // Nothing more to tell while it stays so.
    input.serviceContacts(now + 2 * TouchInput::kRefreshMs);
    // Its display is now off the desktop, so this injects nothing; the next frame's D0 belongs to
    // port 3333, with pointer id 0 free again.
    frame({touch(3334, 2, vexitra::kTouchDown)}, 3334);
    frame({touch(3333, 2, vexitra::kTouchDown)});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Service] touch input: the display of TUIO port 3335, 1280 x 1024 pixels at (3200, 0), is not on "
              "the desktop (0, 0) - (3200, 1080), its touches are left out\n"
              "[Service] touch input: the display of TUIO port 3334, 1280 x 1024 pixels at (1920, 0), is not on "
              "the desktop (0, 0) - (1920, 1080), its touches are left out\n"
              "[Service] touch input: the display of TUIO port 3335, 1280 x 1024 pixels at (3200, 0), is not on "
              "the desktop (0, 0) - (1920, 1080), its touches are left out\n");
    // Windows cancelled the contacts itself: nothing is sent for them, and
    // their fingers stay out.
    frame({touch(3333, 1, vexitra::kTouchMove)});
    EXPECT_EQ(injector.frames, frames({"D0", "M0 | D1", "D0", "M0"}));
}

TEST_F(TouchInputTest, LeftOutContactsAreCountedOnTheConsoleAtMostOnceASecond) {
    input.addFrame(3333, display(1920, 1080), now);
    std::vector<TouchEvent> hand;
    // Ids 1 to 256 take every contact there is, so the new ids 500 and 501 find none free.
    for (int i = 0; i < 256; ++i) hand.push_back(touch(3333, 1 + i, vexitra::kTouchDown));
    frame(hand);
    testing::internal::CaptureStdout();
    frame({touch(3333, 500, vexitra::kTouchDown)});          // told at once
    frame({touch(3333, 501, vexitra::kTouchDown)});          // within the second: not yet
    now += 1000;
    // An empty commit is enough to report. The number is a running total, so the second line says
    // 2 and not 1, and it is not repeated while it stays the same.
    frame({});                                               // a second on: the new count
    frame({});                                               // nothing new: nothing more
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console,
              "[Service] touch contacts left out, more than 256 at once: 1\n"
              "[Service] touch contacts left out, more than 256 at once: 2\n");
}

}  // namespace
