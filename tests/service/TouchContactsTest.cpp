// The touch contact book: what each committed frame injects, for the
// gestures people make and the input a library may deliver.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "service/touchinput/TouchContacts.h"

namespace {

using vexitra::touchinput::DisplayMapping;
using vexitra::touchinput::PixelPoint;
using vexitra::touchinput::TouchContacts;

constexpr int kPort = 3333;

// "D0 960,540" for a Down of pointer 0 at (960, 540); U for Up, M for Update.
std::string describe(const std::vector<platform::TouchContact>& frame) {
    std::string text;
    for (const auto& c : frame) {
        if (!text.empty()) text += " | ";
        const char phase = c.phase == platform::TouchContact::Phase::Down   ? 'D'
                           : c.phase == platform::TouchContact::Phase::Update ? 'M'
                                                                              : 'U';
        text += phase + std::to_string(c.pointerId) + " " + std::to_string(c.x) + "," + std::to_string(c.y);
    }
    return text;
}

class TouchContactsTest : public ::testing::Test {
protected:
    TouchContacts book;
    std::uint64_t now = 5000;

    void SetUp() override { book.setDisplay(kPort, DisplayMapping(0, 0, 1000, 500)); }

    std::string commit() { return describe(book.commitFrame(now)); }
};

TEST_F(TouchContactsTest, TapComesDownAndGoesUpWhereItCameDown) {
    book.touchDown(kPort, 7, 0.5f, 0.5f, now);
    EXPECT_EQ(commit(), "D0 500,250");
    now += 16;
    book.touchUp(kPort, 7);
    EXPECT_EQ(commit(), "U0 500,250");
    now += 16;
    EXPECT_EQ(commit(), "");
    EXPECT_EQ(book.liveCount(), 0u);
}

TEST_F(TouchContactsTest, HeldContactIsResentInEveryFrameWhetherReportedOrNot) {
    book.touchDown(kPort, 1, 0.25f, 0.5f, now);
    EXPECT_EQ(commit(), "D0 250,250");
    for (int frame = 0; frame < 3; ++frame) {
        now += 16;
        book.touchMove(kPort, 1, 0.25f, 0.5f, now);
        EXPECT_EQ(commit(), "M0 250,250");
    }
    // A frame of the same display that does not mention it holds it too.
    now += 16;
    EXPECT_EQ(commit(), "M0 250,250");
}

TEST_F(TouchContactsTest, TwoFingerPinchKeepsIdsAndOrder) {
    book.touchDown(kPort, 11, 0.4f, 0.5f, now);
    book.touchDown(kPort, 12, 0.6f, 0.5f, now);
    EXPECT_EQ(commit(), "D0 400,250 | D1 600,250");
    now += 16;
    book.touchMove(kPort, 12, 0.7f, 0.5f, now);
    book.touchMove(kPort, 11, 0.3f, 0.5f, now);
    EXPECT_EQ(commit(), "M0 300,250 | M1 700,250");
    now += 16;
    book.touchMove(kPort, 11, 0.2f, 0.5f, now);
    book.touchUp(kPort, 12);
    EXPECT_EQ(commit(), "M0 200,250 | U1 700,250");
    now += 16;
    book.touchUp(kPort, 11);
    EXPECT_EQ(commit(), "U0 200,250");
}

TEST_F(TouchContactsTest, TenFingersDownInOneFrameAndUpInTheNext) {
    std::string down, up;
    for (int i = 0; i < 10; ++i) {
        book.touchDown(kPort, 100 + i, 0.05f + 0.1f * i, 0.2f, now);
        const std::string at = " " + std::to_string(50 + 100 * i) + ",100";
        down += (i ? " | D" : "D") + std::to_string(i) + at;
        up += (i ? " | U" : "U") + std::to_string(i) + at;
    }
    EXPECT_EQ(commit(), down);
    now += 16;
    for (int i = 0; i < 10; ++i) book.touchUp(kPort, 100 + i);
    EXPECT_EQ(commit(), up);
    EXPECT_EQ(book.liveCount(), 0u);
}

TEST_F(TouchContactsTest, LiftAfterAMoveInTheSameFrameGoesUpWhereTheSystemLastHadIt) {
    book.touchDown(kPort, 1, 0.1f, 0.1f, now);
    commit();
    now += 16;
    book.touchMove(kPort, 1, 0.9f, 0.9f, now);
    book.touchUp(kPort, 1);
    EXPECT_EQ(commit(), "U0 100,50");
}

TEST_F(TouchContactsTest, DownAndUpWithinOneFrameIsNeverSeen) {
    book.touchDown(kPort, 1, 0.1f, 0.1f, now);
    book.touchUp(kPort, 1);
    EXPECT_EQ(commit(), "");
    // The id came free again.
    book.touchDown(kPort, 2, 0.1f, 0.1f, now);
    EXPECT_EQ(commit(), "D0 100,50");
}

TEST_F(TouchContactsTest, SameTouchIdLiftedAndDownAgainInOneFrameIsANewContact) {
    book.touchDown(kPort, 1, 0.1f, 0.1f, now);
    commit();
    book.touchUp(kPort, 1);
    book.touchDown(kPort, 1, 0.5f, 0.5f, now);
    EXPECT_EQ(commit(), "U0 100,50 | D1 500,250");
}

TEST_F(TouchContactsTest, DownOfALiveTouchAndUpOfAnUnknownOneChangeNothing) {
    book.touchDown(kPort, 1, 0.1f, 0.1f, now);
    commit();
    book.touchDown(kPort, 1, 0.9f, 0.9f, now);
    book.touchUp(kPort, 99);
    book.touchUp(kPort + 1, 1);
    EXPECT_EQ(commit(), "M0 100,50");
}

TEST_F(TouchContactsTest, MoveOfAnUnknownTouchBringsItDown) {
    book.touchMove(kPort, 4, 0.5f, 0.5f, now);
    EXPECT_EQ(commit(), "D0 500,250");
}

TEST_F(TouchContactsTest, AtMost256ContactsAtOnceAndTheRestLeftOutForTheirWholeLife) {
    for (int i = 0; i < 300; ++i) book.touchDown(kPort, 1000 + i, 0.5f, 0.5f, now);
    const auto& first = book.commitFrame(now);
    ASSERT_EQ(first.size(), 256u);
    EXPECT_EQ(first.front().pointerId, 0u);
    EXPECT_EQ(first.back().pointerId, 255u);
    EXPECT_EQ(book.leftOutCount(), 44u);
    EXPECT_EQ(book.liveCount(), 256u);

    // Contact 0 lifts; the left-out touches move but stay out, a new touch
    // takes the free id.
    now += 16;
    book.touchUp(kPort, 1000);
    commit();
    now += 16;
    for (int i = 256; i < 300; ++i) book.touchMove(kPort, 1000 + i, 0.1f, 0.1f, now);
    book.touchDown(kPort, 5000, 0.9f, 0.9f, now);
    const auto& next = book.commitFrame(now);
    ASSERT_EQ(next.size(), 256u);
    EXPECT_EQ(describe({next.back()}), "D0 900,450");
    EXPECT_EQ(book.leftOutCount(), 44u);  // counted once each, and 5000 is not one of them

    // Once they lift, the left-out touches are forgotten.
    now += 16;
    for (int i = 256; i < 300; ++i) book.touchUp(kPort, 1000 + i);
    book.touchUp(kPort, 1001);
    commit();
    now += 16;
    book.touchDown(kPort, 1299, 0.5f, 0.5f, now);
    EXPECT_EQ(describe({book.commitFrame(now).back()}), "D1 500,250");
}

TEST_F(TouchContactsTest, LostLiftIsLiftedAfterASecondWithoutReport) {
    book.touchDown(kPort, 1, 0.3f, 0.3f, now);
    book.touchDown(kPort, 2, 0.6f, 0.6f, now);
    commit();
    std::uint64_t ms = 0;
    ASSERT_TRUE(book.nextLossIn(now, ms));
    EXPECT_EQ(ms, 1000u);

    // Touch 2 keeps being reported, touch 1 not: its up was lost.
    now += 600;
    book.touchMove(kPort, 2, 0.6f, 0.6f, now);
    EXPECT_EQ(commit(), "M0 300,150 | M1 600,300");
    ASSERT_TRUE(book.nextLossIn(now, ms));
    EXPECT_EQ(ms, 400u);
    now += 399;
    EXPECT_EQ(describe(book.liftLost(now)), "");
    now += 1;
    EXPECT_EQ(describe(book.liftLost(now)), "U0 300,150 | M1 600,300");

    // The frame unplugged: nothing more comes; the other goes a second
    // after it was last reported, whether a frame is committed or not.
    now += 400;
    EXPECT_EQ(commit(), "M1 600,300");
    now += 200;
    EXPECT_EQ(commit(), "U1 600,300");
    EXPECT_FALSE(book.nextLossIn(now, ms));
    EXPECT_EQ(describe(book.liftLost(now + 5000)), "");
}

TEST_F(TouchContactsTest, TwoFramesOnTwoDisplaysUseTheirOwnRectangleAndCalibration) {
    constexpr int kLeft = 3333, kRight = 3334;
    book.setDisplay(kLeft, DisplayMapping(0, 0, 1920, 1080));
    // The right display is 1280 x 1024 beside it, calibrated to move every
    // touch 10 pixels right and 3 % down: (x + 10, 1.03·y).
    book.setDisplay(kRight, DisplayMapping(1920, 0, 1280, 1024, {1.0f, 0.0f, 10.0f, 0.0f, 1.03f, 0.0f}));
    book.touchDown(kLeft, 1, 0.5f, 0.5f, now);
    book.touchDown(kRight, 1, 0.5f, 0.5f, now);
    book.touchDown(kRight, 2, 1.0f, 1.0f, now);
    EXPECT_EQ(commit(), "D0 960,540 | D1 2570,527 | D2 3199,1023");
    now += 16;
    // A commit of either frame carries every live contact; the same touch id
    // on the two frames is two contacts.
    book.touchUp(kRight, 1);
    EXPECT_EQ(commit(), "M0 960,540 | U1 2570,527 | M2 3199,1023");
}

TEST_F(TouchContactsTest, PositionsThatAreNotNumbersNeverReachAContact) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    book.touchDown(kPort, 1, nan, 0.5f, now);
    book.touchMove(kPort, 2, 0.5f, nan, now);
    EXPECT_EQ(commit(), "");
    book.touchDown(kPort, 3, 0.5f, 0.5f, now);
    commit();
    now += 16;
    book.touchMove(kPort, 3, nan, nan, now);
    EXPECT_EQ(commit(), "M0 500,250");
    // The move still counted as a sign of life.
    now += 999;
    EXPECT_EQ(describe(book.liftLost(now)), "");
}

TEST_F(TouchContactsTest, FramesWithoutADisplayOrWithoutAreaAreLeftOut) {
    book.setDisplay(4000, DisplayMapping(0, 0, 0, 1080));
    book.setDisplay(4001, DisplayMapping(0, 0, 1920, -5));
    for (int port : {4000, 4001, 4002}) {
        book.touchDown(port, 1, 0.5f, 0.5f, now);
        book.touchMove(port, 2, 0.5f, 0.5f, now);
    }
    EXPECT_EQ(commit(), "");
    EXPECT_EQ(book.liveCount(), 0u);
}

TEST_F(TouchContactsTest, AfterAFailedFrameEveryLiveContactComesDownAfresh) {
    book.touchDown(kPort, 1, 0.1f, 0.1f, now);
    book.touchDown(kPort, 2, 0.2f, 0.2f, now);
    commit();
    now += 16;
    book.touchMove(kPort, 1, 0.3f, 0.1f, now);
    commit();
    book.injectionFailed();
    now += 16;
    EXPECT_EQ(commit(), "D0 300,50 | D1 200,100");
    book.injectionFailed();
    // A contact that lifts before the system has it again goes without an up.
    now += 16;
    book.touchUp(kPort, 2);
    EXPECT_EQ(commit(), "D0 300,50");
}

// The mapping of one display, point by point.
TEST(DisplayMappingTest, MapsThroughRectangleAndCalibrationAndClampsToTheDisplay) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const DisplayMapping plain(-1280, 200, 1280, 1024);
    // Doubles the distance from the display's left edge: 2·(x + 1280) - 1280.
    const DisplayMapping stretched(-1280, 200, 1280, 1024, {2.0f, 0.0f, 1280.0f, 0.0f, 1.0f, 0.0f});
    const DisplayMapping broken(0, 0, 100, 100, {nan, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f});
    struct Case {
        const DisplayMapping* mapping;
        float x, y;
        bool mapped;
        PixelPoint expected;
    };
    const Case cases[] = {
        {&plain, 0.0f, 0.0f, true, {-1280, 200}},
        {&plain, 0.5f, 0.5f, true, {-640, 712}},
        {&plain, 1.0f, 1.0f, true, {-1, 1223}},  // the far edge is still this display
        {&plain, -0.5f, 2.0f, true, {-1280, 1223}},
        {&plain, inf, -inf, true, {-1, 200}},
        {&plain, nan, 0.5f, false, {}},
        {&plain, 0.5f, nan, false, {}},
        {&stretched, 0.25f, 0.0f, true, {-640, 200}},
        {&stretched, 0.75f, 0.0f, true, {-1, 200}},  // beyond the display: clamped
        {&broken, 0.5f, 0.5f, false, {}},
    };
    for (const Case& c : cases) {
        PixelPoint out{12345, 12345};
        EXPECT_EQ(c.mapping->map(c.x, c.y, out), c.mapped) << c.x << "," << c.y;
        if (c.mapped) {
            EXPECT_EQ(out.x, c.expected.x) << c.x << "," << c.y;
            EXPECT_EQ(out.y, c.expected.y) << c.x << "," << c.y;
        } else {
            EXPECT_EQ(out, (PixelPoint{12345, 12345}));
        }
    }
}

TEST(DisplayMappingTest, TakesRectangleAndCalibrationFromTheHostConfiguration) {
    vexitra::HostConfig config{};
    config.OriginX = 1920;
    config.OriginY = -100;
    config.ResolutionX = 800;
    config.ResolutionY = 600;
    const float calibration[6] = {1.0f, 0.0f, -20.0f, 0.0f, 1.0f, 30.0f};
    for (int i = 0; i < 6; ++i) config.DisplayCalibration[i] = calibration[i];
    const DisplayMapping mapping = DisplayMapping::fromHostConfig(config);
    PixelPoint out;
    ASSERT_TRUE(mapping.map(0.5f, 0.5f, out));
    EXPECT_EQ(out, (PixelPoint{2300, 230}));
    config.ResolutionY = 0;
    EXPECT_FALSE(DisplayMapping::fromHostConfig(config).hasArea());
}

TEST(DisplayMappingTest, ContactAreaIsASmallSquareCutToTheDisplay) {
    const DisplayMapping mapping(100, 50, 200, 100);
    struct Case {
        PixelPoint at;
        std::int32_t left, top, right, bottom;
    };
    const Case cases[] = {
        {{200, 100}, 198, 98, 203, 103},
        {{100, 50}, 100, 50, 103, 53},
        {{299, 149}, 297, 147, 300, 150},
    };
    for (const Case& c : cases) {
        std::int32_t l = 0, t = 0, r = 0, b = 0;
        mapping.contactArea(c.at, l, t, r, b);
        EXPECT_EQ((std::vector<std::int32_t>{l, t, r, b}),
                  (std::vector<std::int32_t>{c.left, c.top, c.right, c.bottom}))
            << c.at.x << "," << c.at.y;
    }
}

}  // namespace
