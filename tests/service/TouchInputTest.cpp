// Touch input driving an injector: what reaches the system, and what the
// console is told when a display, the contact limit or the system gets in
// the way.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/touchinput/TouchInput.h"

namespace {

using vexitra::TouchEvent;
using vexitra::touchinput::TouchInput;

class RecordingTouchInjector : public platform::TouchInjector {
public:
    bool initialize(std::uint32_t maxContacts) override {
        initialized.push_back(maxContacts);
        return initializes;
    }
    bool inject(const platform::TouchContact* contacts, std::size_t count) override {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            const auto& c = contacts[i];
            const char phase = c.phase == platform::TouchContact::Phase::Down     ? 'D'
                               : c.phase == platform::TouchContact::Phase::Update ? 'M'
                                                                                  : 'U';
            text += (i ? " | " : "") + std::string(1, phase) + std::to_string(c.pointerId);
        }
        frames.push_back(text);
        return accepts;
    }
    std::string lastError() const override { return "error 5"; }

    bool initializes = true;
    bool accepts = true;
    std::vector<std::uint32_t> initialized;
    std::vector<std::string> frames;
};

vexitra::HostConfig display(int width, int height) {
    vexitra::HostConfig config{};
    config.TuioMode = 1;
    config.ResolutionX = static_cast<std::int16_t>(width);
    config.ResolutionY = static_cast<std::int16_t>(height);
    config.DisplayCalibration[0] = 1.0f;
    config.DisplayCalibration[4] = 1.0f;
    return config;
}

TouchEvent touch(int port, int id, int type) {
    TouchEvent event;
    event.endpointKey = port;
    event.touchId = id;
    event.eventType = type;
    event.x = 0.5f;
    event.y = 0.5f;
    return event;
}

class TouchInputTest : public ::testing::Test {
protected:
    RecordingTouchInjector injector;
    TouchInput input{injector};
    std::uint64_t now = 1000;

    // One committed frame of port 3333 with these events.
    void frame(std::vector<TouchEvent> events) {
        for (const auto& e : events) input.onTouchEvent(e, now);
        input.onFrameCommitted(3333, now);
        now += 20;
    }
};

TEST_F(TouchInputTest, StartAsksForTheFullContactLimit) {
    EXPECT_TRUE(input.start());
    injector.initializes = false;
    EXPECT_FALSE(input.start());
    EXPECT_EQ(injector.initialized, (std::vector<std::uint32_t>{256, 256}));
}

TEST_F(TouchInputTest, OneInjectedFramePerCommittedFrameWhileContactsLive) {
    input.addFrame(3333, display(1920, 1080));
    frame({touch(3333, 1, vexitra::kTouchDown)});
    frame({});
    frame({touch(3333, 1, vexitra::kTouchUp)});
    frame({});
    EXPECT_EQ(injector.frames, (std::vector<std::string>{"D0", "M0", "U0"}));
}

TEST_F(TouchInputTest, SystemRefusingFramesIsToldOnceAndContactsComeDownAgain) {
    input.addFrame(3333, display(1920, 1080));
    frame({touch(3333, 1, vexitra::kTouchDown)});
    injector.accepts = false;
    testing::internal::CaptureStdout();
    frame({touch(3333, 2, vexitra::kTouchDown)});
    frame({});
    injector.accepts = true;
    frame({});
    frame({});
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console,
              "[Service] touch injection failed (error 5): the contacts come down again when it works\n");
    EXPECT_EQ(injector.frames,
              (std::vector<std::string>{"D0", "M0 | D1", "D0 | D1", "D0 | D1", "M0 | M1"}));
}

TEST_F(TouchInputTest, DisplayWithoutAreaIsToldOnceAndItsFramesInjectNothing) {
    testing::internal::CaptureStdout();
    input.addFrame(3333, display(1920, 1080));
    input.addFrame(3334, display(0, 1080));
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console,
              "[Service] touch input: the display of TUIO port 3334 is 0 x 1080 pixels, its touches are left out\n");
    frame({touch(3333, 1, vexitra::kTouchDown)});
    input.onTouchEvent(touch(3334, 1, vexitra::kTouchDown), now);
    input.onFrameCommitted(3334, now);
    input.onFrameCommitted(4444, now);
    EXPECT_EQ(injector.frames, (std::vector<std::string>{"D0"}));
}

TEST_F(TouchInputTest, LeftOutContactsAreCountedOnTheConsoleAtMostOnceASecond) {
    input.addFrame(3333, display(1920, 1080));
    std::vector<TouchEvent> hand;
    for (int i = 0; i < 256; ++i) hand.push_back(touch(3333, 1 + i, vexitra::kTouchDown));
    frame(hand);
    testing::internal::CaptureStdout();
    frame({touch(3333, 500, vexitra::kTouchDown)});          // told at once
    frame({touch(3333, 501, vexitra::kTouchDown)});          // within the second: not yet
    now += 1000;
    frame({});                                               // a second on: the new count
    frame({});                                               // nothing new: nothing more
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console,
              "[Service] touch contacts left out, more than 256 at once: 1\n"
              "[Service] touch contacts left out, more than 256 at once: 2\n");
}

TEST_F(TouchInputTest, LostLiftsGoUpWithoutAFrameAndTellWhenTheNextIsDue) {
    input.addFrame(3333, display(1920, 1080));
    EXPECT_EQ(input.serviceLostLifts(now), TouchInput::kNothingDue);
    frame({touch(3333, 1, vexitra::kTouchDown)});  // reported at 1000
    EXPECT_EQ(input.serviceLostLifts(1300), 700u);
    EXPECT_EQ(input.serviceLostLifts(2000), TouchInput::kNothingDue);
    EXPECT_EQ(injector.frames, (std::vector<std::string>{"D0", "U0"}));
}

}  // namespace
