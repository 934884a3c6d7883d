#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "service/MouseEmulator.h"

namespace {

class RecordingInjector : public platform::InputInjector {
public:
    bool available() const override { return true; }
    void setCursorPos(int x, int y) override { calls.push_back("pos " + std::to_string(x) + " " + std::to_string(y)); }
    void leftDown() override { calls.push_back("down"); }
    void leftUp() override { calls.push_back("up"); }
    void moveZero() override { calls.push_back("move"); }
    std::vector<std::string> calls;
};

class MouseEmulatorTest : public ::testing::Test {
protected:
    RecordingInjector injector;
    vexitra::MouseEmulator mouse{injector};

    // Presses at (x, y); answers where the press was injected.
    std::string press(int x, int y) {
        injector.calls.clear();
        mouse.onMouseEvent(vexitra::MouseEmulator::kLeftDown, x, y);
        EXPECT_EQ(injector.calls.size(), 2u);
        EXPECT_EQ(injector.calls.back(), "down");
        return injector.calls.front();
    }
};

TEST_F(MouseEmulatorTest, UpAndMoveAreInjectedWhereReportedAndOtherTypesIgnored) {
    mouse.onMouseEvent(1, 10, 20);
    mouse.onMouseEvent(3, 30, 40);
    mouse.onMouseEvent(0, 50, 60);
    mouse.onMouseEvent(4, 50, 60);
    EXPECT_EQ(injector.calls, (std::vector<std::string>{"pos 10 20", "up", "pos 30 40", "move"}));
}

TEST_F(MouseEmulatorTest, SecondPressSnapsOnlyWhenCloserThanTwentyPixels) {
    struct Case {
        int dx, dy;
        bool snaps;
    };
    const Case cases[] = {{10, 9, true}, {-19, 0, true}, {0, 0, true},
                          {10, 10, false}, {0, -20, false}, {15, -15, false}};
    for (const auto& c : cases) {
        RecordingInjector fresh;
        vexitra::MouseEmulator m(fresh);
        m.onMouseEvent(2, 500, 500);
        fresh.calls.clear();
        m.onMouseEvent(2, 500 + c.dx, 500 + c.dy);
        const std::string expected =
            c.snaps ? "pos 500 500" : "pos " + std::to_string(500 + c.dx) + " " + std::to_string(500 + c.dy);
        EXPECT_EQ(fresh.calls.front(), expected) << c.dx << "," << c.dy;
    }
}

// Found by fuzzing: the distance overflowed int, and presses at opposite ends
// of the range came out as close.
TEST_F(MouseEmulatorTest, PressesAtTheEndsOfTheIntRangeAreFarApart) {
    EXPECT_EQ(press(1308622863, 0), "pos 1308622863 0");
    EXPECT_EQ(press(-1780722754, 0), "pos -1780722754 0");
    EXPECT_EQ(press(2147483647, -2147483647 - 1), "pos 2147483647 -2147483648");
    EXPECT_EQ(press(-2147483647 - 1, 2147483647), "pos -2147483648 2147483647");
}

TEST_F(MouseEmulatorTest, FirstPressIsNeverSnappedAndSnapsNeverChain) {
    EXPECT_EQ(press(0, 0), "pos 0 0");  // lastPress starts at 0,0 but the snap is not armed
    EXPECT_EQ(press(105, 100), "pos 105 100");  // far away: reported
    EXPECT_EQ(press(100, 100), "pos 105 100");  // snapped onto the previous press
    EXPECT_EQ(press(101, 100), "pos 101 100");  // after a snap: reported again
    EXPECT_EQ(press(100, 101), "pos 101 100");  // armed again
}

TEST_F(MouseEmulatorTest, APressAfterATickIsNeverSnapped) {
    press(200, 200);
    mouse.tick();
    EXPECT_EQ(press(201, 201), "pos 201 201");
}

TEST_F(MouseEmulatorTest, MovesAfterASnappedPressGoWhereReported) {
    press(300, 300);
    press(305, 305);
    injector.calls.clear();
    mouse.onMouseEvent(3, 306, 306);
    mouse.onMouseEvent(1, 307, 307);
    EXPECT_EQ(injector.calls, (std::vector<std::string>{"pos 306 306", "move", "pos 307 307", "up"}));
}

TEST_F(MouseEmulatorTest, TicksStopAtThreeAndAPressResetsThem) {
    EXPECT_EQ(mouse.ticksSincePress(), 0);
    for (int i = 0; i < 10; ++i) mouse.tick();
    EXPECT_EQ(mouse.ticksSincePress(), 3);
    press(1, 1);
    EXPECT_EQ(mouse.ticksSincePress(), 0);
    mouse.tick();
    EXPECT_EQ(mouse.ticksSincePress(), 1);
}

// Callbacks from two library threads and the tick thread at once: no data
// race (under ThreadSanitizer) and every event is injected whole.
TEST(MouseEmulatorConcurrency, OverlappingCallbacksAndTicksStayConsistent) {
    RecordingInjector injector;
    vexitra::MouseEmulator mouse(injector);
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop.load()) mouse.tick();
    });
    auto presser = [&](int base) {
        for (int i = 0; i < 2000; ++i) {
            mouse.onMouseEvent(2, base + i % 30, base);
            mouse.onMouseEvent(1, base + i % 30, base);
        }
    };
    std::thread a(presser, 100), b(presser, 900);
    a.join();
    b.join();
    stop.store(true);
    ticker.join();
    ASSERT_EQ(injector.calls.size(), 4u * 2000u * 2u);
    for (std::size_t i = 0; i < injector.calls.size(); i += 2) {
        EXPECT_EQ(injector.calls[i].rfind("pos ", 0), 0u);
        EXPECT_TRUE(injector.calls[i + 1] == "down" || injector.calls[i + 1] == "up");
    }
    EXPECT_LE(mouse.ticksSincePress(), 3);
}

}  // namespace

// Only an up event of the library lets the button go; when the frame that
// pressed cannot send one any more, the service lets it go itself, once.
TEST_F(MouseEmulatorTest, AHeldButtonIsReleasedOnceWhereTheCursorIs) {
    struct Case {
        std::vector<int> eventTypes;  // at (100, 200), in order
        bool held;
    };
    const Case cases[] = {
        {{}, false},
        {{2}, true},
        {{2, 3}, true},
        {{2, 1}, false},
        {{2, 1, 2}, true},
        {{1}, false},
    };
    for (const Case& c : cases) {
        RecordingInjector recorder;
        vexitra::MouseEmulator fresh{recorder};
        for (int type : c.eventTypes) fresh.onMouseEvent(type, 100, 200);
        recorder.calls.clear();
        EXPECT_EQ(fresh.buttonHeld(), c.held);
        testing::internal::CaptureStdout();
        EXPECT_EQ(fresh.releaseHeldButton("a frame has gone"), c.held);
        EXPECT_FALSE(fresh.releaseHeldButton("a frame has gone"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  c.held ? "[Service] left mouse button released: a frame has gone\n" : "");
        EXPECT_EQ(recorder.calls, c.held ? std::vector<std::string>{"up"} : std::vector<std::string>{});
        EXPECT_FALSE(fresh.buttonHeld());
    }
}

TEST_F(MouseEmulatorTest, StoppedTicksEndTheTickThreadWhileItSleeps) {
    std::thread ticks([this] { mouse.runTicks(60000); });
    // The first tick comes at once; the thread then sleeps a minute.
    while (mouse.ticksSincePress() == 0) std::this_thread::yield();
    mouse.stopTicks();
    ticks.join();
    EXPECT_EQ(mouse.ticksSincePress(), 1);
}
