/*
 * Checks the script that demoScript() builds by reading it as plain data, without running a
 * simulator. The first two tests pin its one frame, that frame's host record and the absence of
 * mouse events. The last walks the touch list in order and tracks which touch ids are down and
 * whether a group of events is open, so its checks depend on the events before them.
 */
#include "framesim/DemoScript.h"

#include <gtest/gtest.h>

#include <map>

#include "devicelib/TextConversions.h"

namespace framesim {
namespace {

TEST(DemoScriptTest, OneAttachedFrameWithTuioOnLocalhost) {
    const SimScript s = demoScript();
    ASSERT_EQ(s.frames.size(), 1u);
    const FrameSpec& f = s.frames[0];
    EXPECT_EQ(f.name, "Vexitra/Demo");
    EXPECT_EQ(f.usbIndex, kDemoUsbIndex);
    EXPECT_NE(f.deviceType, vexitra::kDeviceTypeBootLoader);
    EXPECT_TRUE(f.attachedAtStart);
    ASSERT_TRUE(f.host.has_value());
    EXPECT_GT(f.host->TuioMode, 0);
    EXPECT_EQ(+f.host->TuioPort, kDemoTuioPort);
    EXPECT_EQ(vexitra::fieldText(f.host->TuioAddress, sizeof f.host->TuioAddress), "127.0.0.1");
    EXPECT_TRUE(s.attachments.empty());
}

TEST(DemoScriptTest, NeverTakesOverThePointer) {
    EXPECT_TRUE(demoScript().mice.empty());
}

// Each touch goes down once, moves, and comes up once; every frame that is
// opened is committed before the next one opens, and all events of one frame
// share their time.
TEST(DemoScriptTest, TouchesAreWellFormedAndLoop) {
    const SimScript s = demoScript();
    ASSERT_FALSE(s.touches.empty());
    // The round has to be longer than the last event's time, so that event is not due at the
    // moment the next round begins.
    EXPECT_GT(s.loopMs, s.touches.back().atMs);

    std::map<int, int> lastType;  // touch id -> last event type
    std::map<int, int> downs;
    bool frameOpen = false;
    std::uint32_t frameTime = 0;
    std::uint32_t previous = 0;
    for (const TouchEventSpec& e : s.touches) {
        SCOPED_TRACE(testing::Message() << "at=" << e.atMs << " id=" << e.touchId);
        EXPECT_GE(e.atMs, previous);
        previous = e.atMs;
        EXPECT_EQ(e.port, kDemoTuioPort);
        EXPECT_NE(e.touchId, 0);
        EXPECT_GE(e.x, 0.0f);
        EXPECT_LE(e.x, 1.0f);
        EXPECT_GE(e.y, 0.0f);
        EXPECT_LE(e.y, 1.0f);
        if (e.beginFrame) {
            EXPECT_FALSE(frameOpen);
            frameOpen = true;
            frameTime = e.atMs;
        }
        EXPECT_TRUE(frameOpen);
        EXPECT_EQ(e.atMs, frameTime);
        // Closed only after the checks above, so an event that both begins and commits passes as a
        // group of one.
        if (e.commitFrame) frameOpen = false;

        auto last = lastType.find(e.touchId);
        // An id counts as down until its latest event is type 1: after 2 or 3 it is active, after
        // 1 or with no event yet it is not.
        const bool active = last != lastType.end() && last->second != 1;
        if (e.eventType == 2) {
            EXPECT_FALSE(active);
            ++downs[e.touchId];
        } else {
            EXPECT_TRUE(e.eventType == 1 || e.eventType == 3) << e.eventType;
            EXPECT_TRUE(active);
        }
        lastType[e.touchId] = e.eventType;
    }
    EXPECT_FALSE(frameOpen);
    for (const auto& t : lastType) EXPECT_EQ(t.second, 1) << "touch " << t.first << " left down";
    // A one-finger circle and a two-finger pinch.
    EXPECT_EQ(downs.size(), 3u);
    for (const auto& d : downs) EXPECT_EQ(d.second, 1);
}

}  // namespace
}  // namespace framesim
