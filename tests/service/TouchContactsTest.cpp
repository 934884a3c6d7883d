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

// "D0 960,540" for a Down of pointer 0 at (960, 540); U for Up, M for
// Update, C for Cancel.
std::string describe(const std::vector<platform::TouchContact>& frame) {
    std::string text;
    for (const auto& c : frame) {
        if (!text.empty()) text += " | ";
        const char phase = c.phase == platform::TouchContact::Phase::Down     ? 'D'
                           : c.phase == platform::TouchContact::Phase::Update ? 'M'
                           : c.phase == platform::TouchContact::Phase::Up     ? 'U'
                                                                              : 'C';
        text += phase + std::to_string(c.pointerId) + " " + std::to_string(c.x) + "," + std::to_string(c.y);
    }
    return text;
}

class TouchContactsTest : public ::testing::Test {
protected:
    TouchContacts book;

    void SetUp() override { book.setDisplay(kPort, DisplayMapping(0, 0, 1000, 500)); }

    // The frame to inject, taken by the system.
    std::string commit() {
        const std::string frame = describe(book.nextFrame());
        book.delivered();
        return frame;
    }
    std::vector<platform::TouchContact> take() {
        std::vector<platform::TouchContact> frame = book.nextFrame();
        book.delivered();
        return frame;
    }
    // The frame to inject, refused by the system.
    std::string refuse() {
        const std::string frame = describe(book.nextFrame());
        book.refused();
        return frame;
    }
};

TEST_F(TouchContactsTest, TapComesDownAndGoesUpWhereItCameDown) {
    book.touchDown(kPort, 7, 0.5f, 0.5f);
    EXPECT_EQ(commit(), "D0 500,250");
    book.touchUp(kPort, 7);
    EXPECT_EQ(commit(), "U0 500,250");
    EXPECT_EQ(commit(), "");
    EXPECT_EQ(book.liveCount(), 0u);
}

TEST_F(TouchContactsTest, HeldContactIsResentInEveryFrameWhetherReportedOrNot) {
    book.touchDown(kPort, 1, 0.25f, 0.5f);
    EXPECT_EQ(commit(), "D0 250,250");
    for (int frame = 0; frame < 3; ++frame) {
            book.touchMove(kPort, 1, 0.25f, 0.5f);
        EXPECT_EQ(commit(), "M0 250,250");
    }
    // A frame of the same display that does not mention it holds it too.
    EXPECT_EQ(commit(), "M0 250,250");
}

TEST_F(TouchContactsTest, TwoFingerPinchKeepsIdsAndOrder) {
    book.touchDown(kPort, 11, 0.4f, 0.5f);
    book.touchDown(kPort, 12, 0.6f, 0.5f);
    EXPECT_EQ(commit(), "D0 400,250 | D1 600,250");
    book.touchMove(kPort, 12, 0.7f, 0.5f);
    book.touchMove(kPort, 11, 0.3f, 0.5f);
    EXPECT_EQ(commit(), "M0 300,250 | M1 700,250");
    book.touchMove(kPort, 11, 0.2f, 0.5f);
    book.touchUp(kPort, 12);
    EXPECT_EQ(commit(), "M0 200,250 | U1 700,250");
    book.touchUp(kPort, 11);
    EXPECT_EQ(commit(), "U0 200,250");
}

TEST_F(TouchContactsTest, TenFingersDownInOneFrameAndUpInTheNext) {
    std::string down, up;
    for (int i = 0; i < 10; ++i) {
        book.touchDown(kPort, 100 + i, 0.05f + 0.1f * i, 0.2f);
        const std::string at = " " + std::to_string(50 + 100 * i) + ",100";
        down += (i ? " | D" : "D") + std::to_string(i) + at;
        up += (i ? " | U" : "U") + std::to_string(i) + at;
    }
    EXPECT_EQ(commit(), down);
    for (int i = 0; i < 10; ++i) book.touchUp(kPort, 100 + i);
    EXPECT_EQ(commit(), up);
    EXPECT_EQ(book.liveCount(), 0u);
}

TEST_F(TouchContactsTest, LiftAfterAMoveInTheSameFrameGoesUpWhereTheSystemLastHadIt) {
    book.touchDown(kPort, 1, 0.1f, 0.1f);
    commit();
    book.touchMove(kPort, 1, 0.9f, 0.9f);
    book.touchUp(kPort, 1);
    EXPECT_EQ(commit(), "U0 100,50");
}

TEST_F(TouchContactsTest, DownAndUpWithinOneFrameIsNeverSeen) {
    book.touchDown(kPort, 1, 0.1f, 0.1f);
    book.touchUp(kPort, 1);
    EXPECT_EQ(commit(), "");
    // The id came free again.
    book.touchDown(kPort, 2, 0.1f, 0.1f);
    EXPECT_EQ(commit(), "D0 100,50");
}

TEST_F(TouchContactsTest, SameTouchIdLiftedAndDownAgainInOneFrameIsANewContact) {
    book.touchDown(kPort, 1, 0.1f, 0.1f);
    commit();
    book.touchUp(kPort, 1);
    book.touchDown(kPort, 1, 0.5f, 0.5f);
    EXPECT_EQ(commit(), "U0 100,50 | D1 500,250");
}

TEST_F(TouchContactsTest, DownOfALiveTouchAndUpOfAnUnknownOneChangeNothing) {
    book.touchDown(kPort, 1, 0.1f, 0.1f);
    commit();
    book.touchDown(kPort, 1, 0.9f, 0.9f);
    book.touchUp(kPort, 99);
    book.touchUp(kPort + 1, 1);
    EXPECT_EQ(commit(), "M0 100,50");
}

TEST_F(TouchContactsTest, MoveOfAnUnknownTouchBringsItDown) {
    book.touchMove(kPort, 4, 0.5f, 0.5f);
    EXPECT_EQ(commit(), "D0 500,250");
}

TEST_F(TouchContactsTest, AtMost256ContactsAtOnceAndTheRestLeftOutForTheirWholeLife) {
    for (int i = 0; i < 300; ++i) book.touchDown(kPort, 1000 + i, 0.5f, 0.5f);
    const auto first = take();
    ASSERT_EQ(first.size(), 256u);
    EXPECT_EQ(first.front().pointerId, 0u);
    EXPECT_EQ(first.back().pointerId, 255u);
    EXPECT_EQ(book.leftOutCount(), 44u);
    EXPECT_EQ(book.liveCount(), 256u);

    // Contact 0 lifts; the left-out touches move but stay out, a new touch
    // takes the free id.
    book.touchUp(kPort, 1000);
    commit();
    for (int i = 256; i < 300; ++i) book.touchMove(kPort, 1000 + i, 0.1f, 0.1f);
    book.touchDown(kPort, 5000, 0.9f, 0.9f);
    const auto next = take();
    ASSERT_EQ(next.size(), 256u);
    EXPECT_EQ(describe({next.back()}), "D0 900,450");
    EXPECT_EQ(book.leftOutCount(), 44u);  // counted once each, and 5000 is not one of them

    // Once they lift, the left-out touches are forgotten.
    for (int i = 256; i < 300; ++i) book.touchUp(kPort, 1000 + i);
    book.touchUp(kPort, 1001);
    commit();
    book.touchDown(kPort, 1299, 0.5f, 0.5f);
    EXPECT_EQ(describe({take().back()}), "D1 500,250");
}

TEST_F(TouchContactsTest, LeftOutTouchStaysOutEvenAfterMoreThan256OthersCameAndWent) {
    for (int i = 0; i < 256; ++i) book.touchDown(kPort, 1000 + i, 0.5f, 0.5f);
    commit();
    // 300 touches beyond the limit, one after the other, each lifting again.
    for (int i = 0; i < 300; ++i) {
        book.touchDown(kPort, 2000 + i, 0.1f, 0.1f);
        commit();
        book.touchUp(kPort, 2000 + i);
        commit();
    }
    EXPECT_EQ(book.leftOutCount(), 300u);
    book.touchDown(kPort, 9000, 0.1f, 0.1f);
    commit();
    // A contact frees its id; the touch left out moves: it stays out.
    book.touchUp(kPort, 1000);
    commit();
    book.touchMove(kPort, 9000, 0.2f, 0.2f);
    EXPECT_EQ(take().size(), 255u);
    EXPECT_EQ(book.liveCount(), 255u);
}

TEST_F(TouchContactsTest, HeldContactLivesAsLongAsItsTouchWithoutAnyReport) {
    book.touchDown(kPort, 1, 0.3f, 0.3f);
    EXPECT_EQ(commit(), "D0 300,150");
    // Thousands of frames (a minute of refreshes) without a word of it.
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(commit(), "M0 300,150") << i;
    EXPECT_TRUE(book.anyToInject());
    book.touchUp(kPort, 1);
    EXPECT_EQ(commit(), "U0 300,150");
    EXPECT_FALSE(book.anyToInject());
    EXPECT_EQ(commit(), "");
}

TEST_F(TouchContactsTest, FrameTheSystemDidNotTakeIsBuiltAgainTheSame) {
    book.touchDown(kPort, 1, 0.1f, 0.1f);
    book.touchDown(kPort, 2, 0.2f, 0.2f);
    EXPECT_EQ(describe(book.nextFrame()), "D0 100,50 | D1 200,100");
    // Not taken: the downs are still downs.
    EXPECT_EQ(commit(), "D0 100,50 | D1 200,100");
    book.touchMove(kPort, 1, 0.3f, 0.1f);
    book.touchUp(kPort, 2);
    EXPECT_EQ(describe(book.nextFrame()), "M0 300,50 | U1 200,100");
    // The up is not lost with the frame that carried it.
    EXPECT_EQ(commit(), "M0 300,50 | U1 200,100");
    EXPECT_EQ(commit(), "M0 300,50");
}

TEST_F(TouchContactsTest, RefusedFrameBringsHeldContactsDownAfreshButNotTheLiftedOnes) {
    book.touchDown(kPort, 1, 0.1f, 0.1f);
    book.touchDown(kPort, 2, 0.2f, 0.2f);
    commit();
    book.touchMove(kPort, 1, 0.3f, 0.1f);
    book.touchUp(kPort, 2);
    book.touchDown(kPort, 3, 0.5f, 0.5f);
    EXPECT_EQ(refuse(), "M0 300,50 | U1 200,100 | D2 500,250");
    // The system ended them all: the held ones come down again, the lifted
    // one does not; refused again (the secure desktop), still the same.
    EXPECT_EQ(refuse(), "D0 300,50 | D2 500,250");
    book.touchUp(kPort, 3);
    // A contact that lifts before the system has it again goes without an up.
    EXPECT_EQ(commit(), "D0 300,50");
    EXPECT_EQ(commit(), "M0 300,50");
}

TEST_F(TouchContactsTest, CancelledTouchesStayOutUntilTheyLift) {
    constexpr int kOther = 3334;
    book.setDisplay(kOther, DisplayMapping(1000, 0, 1000, 500));
    book.touchDown(kPort, 1, 0.1f, 0.1f);
    book.touchDown(kOther, 1, 0.5f, 0.5f);
    commit();
    book.touchMove(kPort, 1, 0.9f, 0.9f);
    book.touchDown(kPort, 2, 0.5f, 0.5f);  // never reached the system
    book.cancelFrame(kPort);
    // Cancelled where the system had it; the other frame's contact holds.
    EXPECT_EQ(commit(), "C0 100,50 | M1 1500,250");
    // Their fingers are still there: neither comes down again while they
    // move, until they lift and touch anew.
    book.touchMove(kPort, 1, 0.4f, 0.4f);
    book.touchMove(kPort, 2, 0.4f, 0.4f);
    book.touchDown(kPort, 2, 0.4f, 0.4f);
    EXPECT_EQ(commit(), "M1 1500,250");
    book.touchUp(kPort, 1);
    book.touchDown(kPort, 1, 0.2f, 0.2f);
    EXPECT_EQ(commit(), "M1 1500,250 | D0 200,100");
    // A touch that lifts while its cancel is still to go is gone for good.
    book.cancelAll();
    book.touchUp(kOther, 1);
    EXPECT_EQ(describe(book.nextFrame()), "C1 1500,250 | C0 200,100");
    book.delivered();
    book.touchDown(kOther, 1, 0.5f, 0.5f);
    EXPECT_EQ(commit(), "D0 1500,250");
}

TEST_F(TouchContactsTest, RemovedFrameIsCancelledAndForgottenWithItsDisplay) {
    constexpr int kOther = 3334;
    book.setDisplay(kOther, DisplayMapping(1000, 0, 1000, 500));
    for (int i = 0; i < 256; ++i) book.touchDown(kOther, 100 + i, 0.5f, 0.5f);
    commit();
    book.touchUp(kOther, 100);
    commit();
    book.touchDown(kPort, 1, 0.1f, 0.1f);
    book.touchDown(kPort, 2, 0.2f, 0.2f);  // beyond the limit: left out
    EXPECT_EQ(take().back().pointerId, 0u);
    book.removeFrame(kPort);
    const auto frame = take();
    ASSERT_EQ(frame.size(), 256u);
    EXPECT_EQ(describe({frame.back()}), "C0 100,50");
    EXPECT_EQ(book.display(kPort), nullptr);
    EXPECT_FALSE(book.takesTouches(kPort));
    book.touchDown(kPort, 3, 0.5f, 0.5f);
    EXPECT_EQ(take().size(), 255u);
    // The frame comes back: its touches are new, the left-out one too.
    book.setDisplay(kPort, DisplayMapping(0, 0, 1000, 500));
    book.touchUp(kOther, 101);
    book.touchMove(kPort, 2, 0.5f, 0.5f);
    EXPECT_EQ(describe({take().back()}), "D0 500,250");
}

TEST_F(TouchContactsTest, DisplayMustLieOnTheDesktopToTakeTouches) {
    struct Case {
        platform::DesktopRect desktop;
        bool takes;
    };
    // The display is 1000 x 500 at the desktop's origin.
    const Case cases[] = {
        {{0, 0, 1000, 500}, true},
        {{-1920, -200, 1000, 1080}, true},
        {{0, 0, 999, 500}, false},
        {{0, 0, 1000, 499}, false},
        {{1, 0, 1920, 1080}, false},
        {{0, 1, 1920, 1080}, false},
    };
    for (const Case& c : cases) {
        TouchContacts fresh;
        fresh.setDisplay(kPort, DisplayMapping(0, 0, 1000, 500));
        EXPECT_TRUE(fresh.takesTouches(kPort));  // before the desktop is known
        fresh.setDesktop(c.desktop);
        EXPECT_EQ(fresh.takesTouches(kPort), c.takes) << c.desktop.left << "," << c.desktop.top << " "
                                                      << c.desktop.right << "," << c.desktop.bottom;
        fresh.touchDown(kPort, 1, 0.5f, 0.5f);
        EXPECT_EQ(fresh.nextFrame().size(), c.takes ? 1u : 0u);
    }
}

TEST_F(TouchContactsTest, TwoFramesOnTwoDisplaysUseTheirOwnRectangleAndCalibration) {
    constexpr int kLeft = 3333, kRight = 3334;
    book.setDisplay(kLeft, DisplayMapping(0, 0, 1920, 1080));
    // The right display is 1280 x 1024 beside it, calibrated to move every
    // touch 10 pixels right and 3 % down: (x + 10, 1.03·y).
    book.setDisplay(kRight, DisplayMapping(1920, 0, 1280, 1024, {1.0f, 0.0f, 10.0f, 0.0f, 1.03f, 0.0f}));
    book.touchDown(kLeft, 1, 0.5f, 0.5f);
    book.touchDown(kRight, 1, 0.5f, 0.5f);
    book.touchDown(kRight, 2, 1.0f, 1.0f);
    EXPECT_EQ(commit(), "D0 960,540 | D1 2570,527 | D2 3199,1023");
    // A commit of either frame carries every live contact; the same touch id
    // on the two frames is two contacts.
    book.touchUp(kRight, 1);
    EXPECT_EQ(commit(), "M0 960,540 | U1 2570,527 | M2 3199,1023");
}

TEST_F(TouchContactsTest, PositionsThatAreNotNumbersNeverReachAContact) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    book.touchDown(kPort, 1, nan, 0.5f);
    book.touchMove(kPort, 2, 0.5f, nan);
    EXPECT_EQ(commit(), "");
    book.touchDown(kPort, 3, 0.5f, 0.5f);
    commit();
    book.touchMove(kPort, 3, nan, nan);
    EXPECT_EQ(commit(), "M0 500,250");
}

TEST_F(TouchContactsTest, FramesWithoutADisplayOrWithoutAreaAreLeftOut) {
    book.setDisplay(4000, DisplayMapping(0, 0, 0, 1080));
    book.setDisplay(4001, DisplayMapping(0, 0, 1920, -5));
    for (int port : {4000, 4001, 4002}) {
        book.touchDown(port, 1, 0.5f, 0.5f);
        book.touchMove(port, 2, 0.5f, 0.5f);
    }
    EXPECT_EQ(commit(), "");
    EXPECT_EQ(book.liveCount(), 0u);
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
