// What the service lets go of when a frame leaves a port that stays, when a
// frame that may hold the mouse button goes, and when the service ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "platform/InputInjector.h"
#include "platform/TouchInjector.h"
#include "service/MouseEmulator.h"
#include "service/TouchService.h"
#include "service/touchinput/TouchInput.h"

using servicetest::FakeFrame;
using servicetest::fakeLibrary;
using servicetest::tuioFrame;
using vexitra::TouchEvent;

namespace {

constexpr int kDown = 2;
constexpr int kMove = 3;

class RecordingInjector : public platform::InputInjector {
public:
    bool available() const override { return true; }
    void setCursorPos(int, int) override { calls.push_back("pos"); }
    void leftDown() override { calls.push_back("down"); }
    void leftUp() override { calls.push_back("up"); }
    void moveZero() override { calls.push_back("move"); }
    std::vector<std::string> calls;
};

class CountingTouchInjector : public platform::TouchInjector {
public:
    bool initialize(std::uint32_t) override { return true; }
    Result inject(const platform::TouchContact* contacts, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) {
            if (contacts[i].phase == platform::TouchContact::Phase::Down) ++live;
            if (contacts[i].phase == platform::TouchContact::Phase::Up) --live;
            if (contacts[i].phase == platform::TouchContact::Phase::Cancel) {
                --live;
                ++cancelled;
            }
        }
        return Result::Injected;
    }
    std::string lastError() const override { return {}; }
    bool desktop(platform::DesktopRect&) const override { return false; }
    int live = 0;
    int cancelled = 0;
};

class FrameDepartureTest : public ::testing::Test, public servicetest::ServiceHarness {
protected:
    void SetUp() override { fakeLibrary() = {}; }

    // A frame on port 3333; every one of them has the same address, so the
    // port's endpoint stays whichever of them leaves.
    static FakeFrame onPort(int mouseEmulation = 0) {
        FakeFrame frame = tuioFrame(1, 3333, "10.0.0.1");
        frame.config.MouseEmulation = static_cast<std::int8_t>(mouseEmulation);
        return frame;
    }
    // One touch as a group of its own.
    void touch(int id, int type, float x) { deliver(TouchEvent{3333, id, type, x, 0.5f, 1, 1}); }
    // The session ids of the last cursor "alive" list sent to port 3333.
    std::string alive() { return lastCursorAlive(*this); }
    static std::string lastCursorAlive(const servicetest::ServiceHarness& h) {
        const std::string head = "/tuio/2Dcur alive";
        const auto sent = h.sentTo("10.0.0.1 3333");
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->rfind(head, 0) == 0) return it->substr(head.size(), it->find(" |") - head.size());
        return "<none>";
    }
};

// Touch 1 is the staying frame's (session 1), touch 2 the departing one's
// (session 2); the events of one port do not say which frame sent them.
TEST_F(FrameDepartureTest, TheDepartedFramesTouchesLeaveThePortThatStays) {
    struct Case {
        const char* what;
        bool stayingFrameTouches;
        bool departureMidGroup;  // the departing frame began a group it never commits
    };
    const Case cases[] = {
        {"the staying frame's next group", true, false},
        {"the staying frame's next group, after an unfinished one", true, true},
        {"a staying frame that sends nothing", false, false},
        {"a staying frame that sends nothing, after an unfinished group", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeLibrary() = {};
        servicetest::ServiceHarness h;
        h.start({onPort(), onPort()});
        const vexitra::TuioEndpoint* kept = h.endpoint("3333");
        auto send = [&](int id, int type, float x, int begin, int commit) {
            h.deliver(TouchEvent{3333, id, type, x, 0.5f, begin, commit});
        };
        auto lastAlive = [&] { return lastCursorAlive(h); };
        if (c.stayingFrameTouches) send(1, kDown, 0.1f, 1, 1);
        send(2, kDown, 0.2f, 1, 1);
        if (c.departureMidGroup) send(2, kMove, 0.25f, 1, 0);
        h.clearReceived();

        EXPECT_EQ(h.change({onPort()}), "[Service] link_Device_count = 1 \n");
        EXPECT_EQ(h.endpoint("3333"), kept);
        EXPECT_TRUE(h.sentTo("10.0.0.1 3333").empty());

        if (c.stayingFrameTouches) {
            h.nowMs += 10;
            h.clockMs += 10;
            send(1, kMove, 0.15f, 1, 1);
            EXPECT_EQ(lastAlive(), " 1");
        } else {
            h.clockMs += vexitra::DepartedTouches::kGraceMs - 1;
            h.service.sendDueIdleKeepAlives();
            EXPECT_TRUE(h.sentTo("10.0.0.1 3333").empty());
            h.clockMs += 1;
            EXPECT_LE(h.service.sendDueIdleKeepAlives(), vexitra::TouchService::kIdleKeepAliveMs);
            EXPECT_EQ(lastAlive(), "");
        }
        // Gone for good: the keep-alives no longer repeat it.
        h.clockMs += 5000;
        h.service.sendDueIdleKeepAlives();
        EXPECT_EQ(lastAlive(), c.stayingFrameTouches ? " 1" : "");
    }
}

// The grace is a bound, not a delay: the main loop is told when it ends.
TEST_F(FrameDepartureTest, TheMainLoopWakesWhenTheGraceEnds) {
    start({onPort(), onPort()});
    touch(2, kDown, 0.2f);
    change({onPort()});
    clockMs += 100;
    EXPECT_EQ(service.sendDueIdleKeepAlives(), vexitra::DepartedTouches::kGraceMs - 100);
}

TEST_F(FrameDepartureTest, FramesLeavingInTurnEachTakeTheirOwn) {
    start({onPort(), onPort(), onPort()});
    touch(1, kDown, 0.1f);
    touch(2, kDown, 0.2f);
    touch(3, kDown, 0.3f);
    change({onPort(), onPort()});
    // Two frames stay and report, each in groups of its own: one group
    // cannot tell what the other frame holds, so the grace decides.
    deliver(TouchEvent{3333, 1, kMove, 0.11f, 0.5f, 1, 1});
    EXPECT_EQ(alive(), " 1 2 3");
    deliver(TouchEvent{3333, 2, kMove, 0.21f, 0.5f, 1, 1});
    clockMs += vexitra::DepartedTouches::kGraceMs;
    service.sendDueIdleKeepAlives();
    EXPECT_EQ(alive(), " 1 2");
    change({onPort()});
    deliver(TouchEvent{3333, 1, kMove, 0.12f, 0.5f, 1, 1});
    EXPECT_EQ(alive(), " 1");
}

// A frame that arrives, or a port that keeps its frames, leaves every
// touch where it is.
TEST_F(FrameDepartureTest, OnlyADepartureUnclaimsTouches) {
    start({onPort()});
    touch(1, kDown, 0.1f);
    change({onPort(), onPort()});
    change({onPort(), onPort()});
    clockMs += 5000;
    service.sendDueIdleKeepAlives();
    EXPECT_EQ(alive(), " 1");
}

TEST_F(FrameDepartureTest, AHeldButtonGoesWithAFrameThatMayHaveHeldIt) {
    struct Case {
        const char* what;
        std::vector<FakeFrame> before;
        std::vector<FakeFrame> after;
        const char* line;  // null: the button stays down
    };
    FakeFrame withoutMouse = onPort(1);
    withoutMouse.config.TuioMode = 2;
    FakeFrame tuioOff = onPort(1);
    tuioOff.config.TuioMode = 0;
    FakeFrame moved = onPort(1);
    moved.config.TuioPort = 4444;
    const Case cases[] = {
        {"a frame leaves", {onPort(1), onPort(0)}, {onPort(0)}, "a frame has gone"},
        {"a frame without mouse emulation leaves", {onPort(1), onPort(0)}, {onPort(1)}, nullptr},
        {"mouse emulation switched off", {onPort(1)}, {onPort(0)}, "a frame's mouse emulation is off"},
        {"TUIO without mouse", {onPort(1)}, {withoutMouse}, "a frame's mouse emulation is off"},
        {"TUIO switched off, the mouse stays", {onPort(1)}, {tuioOff}, nullptr},
        {"a frame arrives", {onPort(1)}, {onPort(1), onPort(1)}, nullptr},
        {"a frame changes its port", {onPort(1)}, {moved}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeLibrary() = {};
        servicetest::ServiceHarness h;
        RecordingInjector injector;
        vexitra::MouseEmulator mouse(injector);
        h.service.setMouseEmulator(&mouse);
        h.start(c.before);
        mouse.onMouseEvent(vexitra::MouseEmulator::kLeftDown, 10, 20);
        injector.calls.clear();
        const std::string out = h.change(c.after);
        const std::string line = c.line ? std::string("[Service] left mouse button released: ") + c.line + "\n" : "";
        EXPECT_NE(out.find(line), std::string::npos) << out;
        if (!c.line) {
            EXPECT_EQ(out.find("released"), std::string::npos) << out;
        }
        EXPECT_EQ(injector.calls, c.line ? std::vector<std::string>{"up"} : std::vector<std::string>{});
        EXPECT_EQ(mouse.buttonHeld(), c.line == nullptr);
    }
}

TEST_F(FrameDepartureTest, TheServicesEndLetsGoOfEverything) {
    RecordingInjector mouseInjector;
    vexitra::MouseEmulator mouse(mouseInjector);
    CountingTouchInjector touchInjector;
    vexitra::touchinput::TouchInput touchInput(touchInjector);
    service.setMouseEmulator(&mouse);
    service.setTouchInput(&touchInput);
    FakeFrame displayed = onPort();
    displayed.config.ResolutionX = 800;
    displayed.config.ResolutionY = 600;
    displayed.config.DisplayCalibration[0] = 1.0f;
    displayed.config.DisplayCalibration[4] = 1.0f;
    FakeFrame other = tuioFrame(1, 4444, "10.0.0.2");
    start({displayed, other});
    touch(1, kDown, 0.1f);
    deliver(TouchEvent{4444, 7, kDown, 0.5f, 0.5f, 1, 1});
    ASSERT_EQ(touchInjector.live, 1);
    mouse.onMouseEvent(vexitra::MouseEmulator::kLeftDown, 10, 20);
    // Queued, never sent: the clients would only see it come and go.
    service.onTuioTouch(TouchEvent{3333, 9, kDown, 0.9f, 0.5f, 1, 1});
    clearReceived();

    testing::internal::CaptureStdout();
    service.sayGoodbye();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Service] left mouse button released: the service is ending\n");
    EXPECT_EQ(sentTo("10.0.0.1 3333"), std::vector<std::string>{"/tuio/2Dcur alive | /tuio/2Dcur fseq 1"});
    EXPECT_EQ(sentTo("10.0.0.2 4444"), std::vector<std::string>{"/tuio/2Dcur alive | /tuio/2Dcur fseq 1"});
    EXPECT_EQ(live->count, 0);
    EXPECT_EQ(touchInjector.live, 0);
    // Ended, not lifted: no tap completes that the finger did not make.
    EXPECT_EQ(touchInjector.cancelled, 1);
    EXPECT_FALSE(mouse.buttonHeld());

    // The library may still call back; nothing is queued or sent any more.
    service.onTuioTouch(TouchEvent{3333, 1, kMove, 0.5f, 0.5f, 1, 1});
    EXPECT_TRUE(service.ring().empty());
    EXPECT_EQ(service.sendDueIdleKeepAlives(), vexitra::TouchEventRing::kWaitForever);
}

}  // namespace
