// The board on a fake host: buttons, targets, the calibration and touch-area
// results written into the main dialog's block, the grid, and the opening
// from the main dialog's buttons.

#include <gtest/gtest.h>

#include "controller/DrawBoardDlg.h"
#include "controller/resource.h"
#include "tests/controller/ControllerFixture.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/support/FakeFrameLibrary.h"

using controllertest::ControllerTest;
using controllertest::makeFrame;
using platform::Point;
using platform::Rect;
using testsupport::DrawOp;
using testsupport::FakeDialogHost;
using testsupport::validTouchParam;

namespace {

// Runs the board on its own host, without the main dialog. The board keeps the pointer it is given
// and writes results through it, so the block must outlive this object. A null pointer does for
// tests that look at drawing, measuring or a display's own record.
struct Board {
    explicit Board(int mode, platform::Size size, vexitra::TouchParam* param)
        : dialog(param) {
        // Mode and client size are fixed before open(), because opening already lays out the
        // buttons and draws for them.
        dialog.m_Mode = mode;
        host.setClientSize(size);
    }
    void open() { host.init(dialog); }
    // Down and up at the same point make the measured midpoint exactly that point.
    void touch(Point p) {
        dialog.OnLButtonDown(p.x, p.y, platform::kMkLButton);
        dialog.OnLButtonUp(p.x, p.y, 0);
    }
    // Sends one move halfway and one at the end, so a drag passes through two intermediate states
    // before the button is released.
    void drag(Point from, Point to) {
        dialog.OnLButtonDown(from.x, from.y, platform::kMkLButton);
        dialog.OnMouseMove((from.x + to.x) / 2, (from.y + to.y) / 2, platform::kMkLButton);
        dialog.OnMouseMove(to.x, to.y, platform::kMkLButton);
        dialog.OnLButtonUp(to.x, to.y, 0);
    }
    std::vector<std::int32_t> calibration(const vexitra::TouchParam& p) const {
        return controllertest::calibrationOf(p);
    }

    FakeDialogHost host;
    CDrawBoardDlg dialog;
};

}  // namespace

// Checks the layout by its margins on a 1000 x 800 board. Buttons are 80 x 50 with 15 px to the
// edges and between them, so Exit ends at 1000 - 15 = 985 and 800 - 15 = 785, and the next button
// ends at 905 - 15 = 890.
TEST(DrawBoard, OpensLayeredMaximisedWithButtonsAboveTheBottomEdge) {
    auto param = validTouchParam();
    Board b(CDrawBoardDlg::kModeCalibration, {1000, 800}, &param);
    b.open();
    // Layered alpha runs from 0 to 255, so at 200 the desktop shows faintly through the board.
    EXPECT_EQ(b.host.layeredAlpha(), 200);
    EXPECT_TRUE(b.host.maximized());
    const auto& buttons = b.host.createdButtons();
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons.at(IDC_BOARD_EXIT).text, "Exit");
    EXPECT_EQ(buttons.at(IDC_BOARD_EXIT).rect, (Rect{905, 735, 985, 785}));
    EXPECT_EQ(buttons.at(IDC_BOARD_RETRY).rect, (Rect{810, 735, 890, 785}));
    // Erase and Retry share one place, since Erase appears in drawing mode and Retry once a
    // calibration has its three touches.
    EXPECT_EQ(buttons.at(IDC_BOARD_ERASE).rect, (Rect{810, 735, 890, 785}));
    EXPECT_EQ(buttons.at(IDC_BOARD_OK).rect, (Rect{715, 735, 795, 785}));
    EXPECT_TRUE(buttons.at(IDC_BOARD_EXIT).visible);
    for (int id : {IDC_BOARD_ERASE, IDC_BOARD_RETRY, IDC_BOARD_OK})
        EXPECT_FALSE(buttons.at(id).visible) << id;

    // Cleared black, outlined red 3 px, first target prompt.
    const auto& ops = b.host.canvas().ops();
    // Guards the two indexed reads below; without it a board that drew nothing would read past the
    // end of the list.
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0].kind, DrawOp::FillRect);
    EXPECT_EQ(ops[0].fillColor, platform::rgb(0, 0, 0));
    EXPECT_EQ(ops[1].kind, DrawOp::Rectangle);
    EXPECT_EQ(ops[1].pen.color, platform::rgb(255, 0, 0));
    EXPECT_EQ(ops[1].pen.width, 3);
    const auto texts = b.host.canvas().opsOf(DrawOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Please touch a target.");
    // The prompt is placed from the middle of the board: half of 1000 and half of 800.
    EXPECT_EQ(texts[0].rect.left, 500);
    EXPECT_EQ(texts[0].rect.top, 400);
    EXPECT_EQ(texts[0].align, platform::TextAlign::Center);
    EXPECT_EQ(texts[0].font.face, "Arial");
    EXPECT_EQ(texts[0].font.pointSize, 20);
    // Grey square around the first target, then its circles.
    const auto grey = b.host.canvas().where([](const DrawOp& op) {
        return op.kind == DrawOp::Rectangle && op.brush.kind == testsupport::BrushState::Stock;
    });
    ASSERT_EQ(grey.size(), 1u);
    // The first target lies a tenth in from the left and top, at (100, 80), and the square reaches
    // 100 px each way. Its top is therefore -20, partly off the board, and it is not clipped.
    EXPECT_EQ(grey[0].rect, (Rect{0, -20, 200, 180}));
    EXPECT_TRUE(grey[0].pen.null);
    EXPECT_EQ(b.dialog.m_TargetRect, (Rect{0, -20, 200, 180}));
    const auto circles = b.host.canvas().opsOf(DrawOp::Ellipse);
    ASSERT_EQ(circles.size(), 3u);
    // The last circle is the largest, with radius 30 around (100, 80).
    EXPECT_EQ(circles[2].rect, (Rect{70, 50, 130, 110}));
}

// This mode has no Retry, so OK moves into the place next to Exit and is visible from the start
// instead of waiting for touches.
TEST(DrawBoard, TouchAreaPutsOkBesideExit) {
    Board b(CDrawBoardDlg::kModeTouchArea, {1000, 800}, nullptr);
    b.open();
    EXPECT_EQ(b.host.createdButtons().at(IDC_BOARD_OK).rect, (Rect{810, 735, 890, 785}));
    EXPECT_TRUE(b.host.createdButtons().at(IDC_BOARD_OK).visible);
    // A later size change must move the buttons with the edges: 640 - 15 = 625 and 480 - 15 = 465.
    b.dialog.OnSize(640, 480);
    EXPECT_EQ(b.host.createdButtons().at(IDC_BOARD_EXIT).rect, (Rect{545, 415, 625, 465}));
}

// Touches exactly on the targets must give the identity. The block holds integers, so the six
// coefficients are scaled by 1000 and the seventh value, 1000, is the divisor.
TEST(DrawBoard, ThreeTouchesThenOkWritesTheDeviceCalibration) {
    auto param = validTouchParam();
    Board b(CDrawBoardDlg::kModeCalibration, {1000, 1000}, &param);
    b.open();
    b.touch({100, 100});
    EXPECT_EQ(b.dialog.m_TargetIndex, 1);
    b.touch({900, 100});
    // Two points do not yet determine the correction, so OK stays hidden until the third.
    EXPECT_FALSE(b.host.createdButtons().at(IDC_BOARD_OK).visible);
    b.touch({100, 900});
    EXPECT_TRUE(b.dialog.m_bAllTouched);
    EXPECT_TRUE(b.host.createdButtons().at(IDC_BOARD_OK).visible);
    EXPECT_TRUE(b.host.createdButtons().at(IDC_BOARD_RETRY).visible);
    EXPECT_EQ(b.host.canvas().texts().back(),
              "Please push the OK button if You do not have any problem.");
    b.touch({500, 500});  // ignored once all are touched
    EXPECT_EQ(b.dialog.m_Measured[0], (Point{100, 100}));

    // Confirming prints the old and new matrices to standard output, so the capture has to start
    // before the click.
    testing::internal::CaptureStdout();
    b.host.click(b.dialog, IDC_BOARD_OK);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(b.calibration(param), (std::vector<std::int32_t>{1000, 0, 0, 0, 1000, 0, 1000}));
    // The board ends with the cancel id even after OK. A caller cannot learn from the result
    // whether a calibration was made and has to look at the block.
    EXPECT_EQ(b.host.endResult(), platform::kIdCancel);
    // The old matrix is printed as it stood before the new one was written over it.
    EXPECT_NE(out.find("iOld = 1 0 0 0 1 0 1\n"), std::string::npos) << out;
    EXPECT_LT(out.find("iOld"), out.find("iNew"));
    EXPECT_LT(out.find("iNew"), out.find("fOld"));
    EXPECT_LT(out.find("fOld"), out.find("fSum"));
}

// A finger may slide between down and up, so the two positions are averaged in whole pixels: (101
// + 104) / 2 gives 102 and (81 + 86) / 2 gives 83, with the halves dropped.
TEST(DrawBoard, MeasuredPointIsTheMidpointOfDownAndUp) {
    Board b(CDrawBoardDlg::kModeCalibration, {1000, 800}, nullptr);
    b.open();
    b.dialog.OnLButtonDown(101, 81, platform::kMkLButton);
    b.dialog.OnLButtonUp(104, 86, 0);
    EXPECT_EQ(b.dialog.m_Measured[0], (Point{102, 83}));
    const auto red = b.host.canvas().where([](const DrawOp& op) {
        return op.kind == DrawOp::Ellipse && op.pen.color == platform::rgb(255, 0, 0);
    });
    ASSERT_EQ(red.size(), 3u);
    EXPECT_EQ(red[0].rect, (Rect{90, 70, 110, 90}));  // marks the target, not the touch
}

// Three points on one line cannot fix a plane mapping, because its determinant is zero: with these
// points it is 200 * 100 - 100 * 200. OK must then leave the block as it was, as must the two ways
// of leaving without OK.
TEST(DrawBoard, CollinearTouchesAndExitLeaveTheCalibrationAlone) {
    // The braces turn the ids into plain int, since a braced list in a range-for needs one common
    // type.
    for (int closing : {int{IDC_BOARD_OK}, int{IDC_BOARD_EXIT}, int{platform::kIdCancel}}) {
        auto param = validTouchParam();
        // A recognisable value that no result here would produce, so an unwanted write is noticed.
        param.Calibration[0] = 1234;
        Board b(CDrawBoardDlg::kModeCalibration, {1000, 800}, &param);
        b.open();
        b.touch({100, 100});
        b.touch({200, 200});
        b.touch({300, 300});
        b.host.click(b.dialog, closing);
        EXPECT_EQ(+param.Calibration[0], 1234) << closing;
        EXPECT_EQ(b.host.endResult(), platform::kIdCancel);
    }
}

// Goes through a complete round first, because Retry has to undo the finished state as well as the
// target index, and hide OK again.
TEST(DrawBoard, RetryStartsOverAtTheFirstTarget) {
    Board b(CDrawBoardDlg::kModeCalibration, {1000, 800}, nullptr);
    b.open();
    for (Point p : {Point{100, 80}, Point{900, 80}, Point{100, 720}}) b.touch(p);
    b.host.click(b.dialog, IDC_BOARD_RETRY);
    EXPECT_FALSE(b.dialog.m_bAllTouched);
    EXPECT_EQ(b.dialog.m_TargetIndex, 0);
    EXPECT_FALSE(b.host.createdButtons().at(IDC_BOARD_OK).visible);
}

// The current calibration is combined with the new one, and its seventh value is a divisor. With 0
// there the other six numbers mean nothing, so they are ignored, and exact touches again give the
// plain identity.
TEST(DrawBoard, CurrentCalibrationWithDivisorZeroIsTakenAsIdentity) {
    auto param = validTouchParam();
    const std::int32_t broken[7] = {5, 6, 7, 8, 9, 10, 0};
    for (int i = 0; i < 7; ++i) param.Calibration[i] = broken[i];
    Board b(CDrawBoardDlg::kModeCalibration, {1000, 1000}, &param);
    b.open();
    for (Point p : {Point{100, 100}, Point{900, 100}, Point{100, 900}}) b.touch(p);
    // Captured and dropped, to keep the printed matrices out of the test output.
    testing::internal::CaptureStdout();
    b.host.click(b.dialog, IDC_BOARD_OK);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(b.calibration(param), (std::vector<std::int32_t>{1000, 0, 0, 0, 1000, 0, 1000}));
}

// Tied to a display, the board covers exactly that display's rectangle instead of being maximised:
// from x 1920 to 1920 + 1000 = 2920. The result goes into the board's copy of the display record,
// so no device block is needed.
TEST(DrawBoard, DisplayCalibrationWorksInDesktopCoordinates) {
    Board b(CDrawBoardDlg::kModeCalibration, {1000, 800}, nullptr);
    b.dialog.m_bTiedToDisplay = true;
    b.dialog.m_Display = testsupport::sampleHostConfig(2);  // origin (1920, 0)
    // The resolution is brought down to the client size, so that window and display pixels match
    // one to one.
    b.dialog.m_Display.ResolutionX = 1000;
    b.dialog.m_Display.ResolutionY = 800;
    b.open();
    EXPECT_EQ(b.host.placement(), (Rect{1920, 0, 2920, 800}));
    EXPECT_TRUE(b.host.topMost());
    EXPECT_FALSE(b.host.maximized());
    // Every touch lands 10 px right of its target: the correction shifts back.
    for (Point p : {Point{110, 80}, Point{910, 80}, Point{110, 720}}) b.touch(p);
    b.host.click(b.dialog, IDC_BOARD_OK);
    const std::vector<float> c = controllertest::displayCalibrationOf(b.dialog.m_Display);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    // In desktop coordinates the first touch is at 1920 + 110 = 2030 and its target at 2020, so
    // with scale 1 the x shift is -10. Unlike the device block, these are plain floats without a
    // divisor.
    EXPECT_FLOAT_EQ(c[2], -10.0f);
    EXPECT_FLOAT_EQ(c[3], 0.0f);
    EXPECT_FLOAT_EQ(c[4], 1.0f);
    EXPECT_FLOAT_EQ(c[5], 0.0f);
}

// The area is stored on a scale from 0 to 16383 across the board, with fractions cut off. From the
// corner (100, 100), 100 * 16383 / 1000 gives 1638 and 100 * 16383 / 800 gives 2047, while 500 of
// 1000 and 400 of 800 both give 8191.
TEST(DrawBoard, TouchAreaDragIsStoredInDeviceUnitsOnlyForAMarkedBlock) {
    for (bool marked : {true, false}) {
        auto param = validTouchParam();
        // A block without its marker is not taken as a device's settings, so OK leaves the full
        // area in it.
        if (!marked) param.ValidMarker = 0;
        Board b(CDrawBoardDlg::kModeTouchArea, {1000, 800}, &param);
        b.open();
        b.drag({500, 400}, {100, 100});
        // The drag runs from bottom right to top left, and the corners are put in order before
        // they are used.
        EXPECT_EQ(b.dialog.m_Rect, (Rect{100, 100, 500, 400}));
        b.host.click(b.dialog, IDC_BOARD_OK);
        const std::vector<std::uint16_t> area(param.TouchArea, param.TouchArea + 4);
        if (marked) {
            EXPECT_EQ(area, (std::vector<std::uint16_t>{1638, 2047, 8191, 8191}));
        } else {
            EXPECT_EQ(area, (std::vector<std::uint16_t>{0, 0, 16383, 16383}));
        }
    }
}

// OK is visible from the start here, so it can be pressed without a drag. The rectangle is then
// still empty, and four zeros replace the full area that the block held.
TEST(DrawBoard, TouchAreaOkBeforeAnyDragStoresTheEmptyArea) {
    auto param = validTouchParam();
    Board b(CDrawBoardDlg::kModeTouchArea, {1000, 800}, &param);
    b.open();
    b.host.click(b.dialog, IDC_BOARD_OK);
    EXPECT_EQ(controllertest::touchAreaOf(param),
              (std::vector<std::uint16_t>{0, 0, 0, 0}));
}

TEST(DrawBoard, TouchAreaDragDrawsTheRectangleWhiteOverTheOldOne) {
    Board b(CDrawBoardDlg::kModeTouchArea, {1000, 800}, nullptr);
    b.open();
    // Drops what opening drew, so the counts below cover the drag alone.
    b.host.canvas().clear();
    b.drag({500, 400}, {100, 100});
    const auto white = b.host.canvas().where([](const DrawOp& op) {
        return op.kind == DrawOp::Rectangle && op.brush.color == platform::rgb(255, 255, 255) &&
               op.brush.kind == testsupport::BrushState::Solid;
    });
    ASSERT_EQ(white.size(), 2u);
    // The last rectangle drawn has its corners in order although the drag went up and to the left.
    EXPECT_EQ(white.back().rect, (Rect{100, 100, 500, 400}));
    EXPECT_EQ(white.back().pen.color, platform::rgb(0, 0, 0));
}

// Both boards have the same height, so the width alone switches the pen from 2 px at 640 to 1 px
// at 800.
TEST(DrawBoard, GridPenFollowsTheBoardSize) {
    struct Case {
        int w, h, pen;
    };
    for (const Case c : {Case{640, 480, 2}, Case{800, 480, 1}}) {
        Board b(CDrawBoardDlg::kModeDrawing, {c.w, c.h}, nullptr);
        b.open();
        const auto lines = b.host.canvas().opsOf(DrawOp::Line);
        ASSERT_FALSE(lines.empty());
        for (const auto& l : lines) {
            EXPECT_EQ(l.pen.width, c.pen) << c.w;
            EXPECT_EQ(l.pen.color, platform::rgb(140, 140, 140));
        }
        // For a line the rect holds its two ends, not a box. The first grid line is the vertical
        // one through the middle, at x 320 on the smaller board.
        EXPECT_EQ(lines[0].rect, (Rect{c.w / 2, 0, c.w / 2, c.h}));
        EXPECT_TRUE(b.host.createdButtons().at(IDC_BOARD_ERASE).visible);
        EXPECT_TRUE(b.host.canvas().texts().empty());
    }
}

// The caption comes from the display record. The angle is printed as the stored rotation index, so
// 1 stands for 90 degrees.
TEST(DrawBoard, DisplayTiedDrawingTestCaptionsTheDisplay) {
    Board b(CDrawBoardDlg::kModeDrawing, {1920, 1080}, nullptr);
    b.dialog.m_bTiedToDisplay = true;
    b.dialog.m_Display = testsupport::sampleHostConfig(2);
    b.open();
    const auto texts = b.host.canvas().opsOf(DrawOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Display 2 :Resolution(1920 x 1080) Origin(1920 ,0) Angle( 1 )");
    EXPECT_EQ(texts[0].rect.left, 3);
    EXPECT_EQ(texts[0].textColor, platform::rgb(255, 255, 255));
}

// One short stroke leaves four marks in a fixed order: a yellow circle of radius 5 where the pen
// goes down, the line, a dot of radius 2 at the new point, and a red circle of radius 5 where it
// goes up.
TEST(DrawBoard, DrawingStrokes) {
    Board b(CDrawBoardDlg::kModeDrawing, {1000, 800}, nullptr);
    b.open();
    b.host.canvas().clear();
    b.dialog.OnMouseMove(10, 10, 0);  // hovering draws nothing
    EXPECT_TRUE(b.host.canvas().ops().empty());
    b.dialog.OnLButtonDown(50, 60, platform::kMkLButton);
    b.dialog.OnMouseMove(70, 80, platform::kMkLButton);
    b.dialog.OnLButtonUp(70, 80, 0);
    // This is a reference to the live list, so the checks on it come before Erase, which may draw
    // again.
    const auto& ops = b.host.canvas().ops();
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0].rect, (Rect{45, 55, 55, 65}));
    EXPECT_EQ(ops[0].pen.color, platform::rgb(255, 255, 0));
    EXPECT_EQ(ops[0].pen.width, 3);
    EXPECT_EQ(ops[1].kind, DrawOp::Line);
    EXPECT_EQ(ops[1].rect, (Rect{50, 60, 70, 80}));
    EXPECT_EQ(ops[1].pen.color, platform::rgb(255, 255, 255));
    EXPECT_EQ(ops[2].rect, (Rect{68, 78, 72, 82}));
    EXPECT_EQ(ops[3].rect, (Rect{65, 75, 75, 85}));
    EXPECT_EQ(ops[3].pen.color, platform::rgb(255, 0, 0));
    b.host.click(b.dialog, IDC_BOARD_ERASE);
    EXPECT_FALSE(b.dialog.m_bPenDown);
}

// ---- opened from the main dialog

TEST_F(ControllerTest, CalibrationGates) {
    // The full area is 0, 0, 16383, 16383, so changing one corner value is enough to count as a
    // set touch area.
    auto p = validTouchParam();
    p.TouchArea[0] = 5;
    lib.addFrame(makeFrame(1, p));
    start();
    click(IDC_CALIBRATION);  // a touch area is set: refused whatever the selection
    connect();
    click(IDC_TOUCH_AREA);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  " Touch area has been set. \n Please retry after \"Reset and Apply\".",
                  " Touch area has been set. \n Please retry after \"Reset and Apply\"."}));
    // Reset brings back the full area in the main dialog's block, which opens the first gate so
    // that the next click reaches the one behind it.
    click(IDC_RESET);
    dlg.m_Param.TouchMode = 2;  // Vexitra mode on a display with mouse emulation
    click(IDC_CALIBRATION);
    EXPECT_EQ(messages().back(), "Set in the \"Edit\"!");
    EXPECT_TRUE(host->modalTemplates().empty());
}

TEST_F(ControllerTest, CalibrationWithoutSelectionIsRefused) {
    start();
    // The touch-area gate comes before the selection gate, so the block needs a full area here for
    // the click to get as far as the missing selection.
    dlg.m_Param = validTouchParam();
    click(IDC_CALIBRATION);
    EXPECT_EQ(messages(), std::vector<std::string>{"The device is not selected.!"});
    EXPECT_TRUE(host->modalTemplates().empty());
}

// Covers the whole path from the button through the board to the device. The touches land 10 px
// right of their targets, and the result stays in the main dialog's block until Apply sends it.
TEST_F(ControllerTest, CalibrationOnTheBoardThenApplySendsIt) {
    lib.addFrame(makeFrame(1, validTouchParam()));
    start();
    connect();
    // Set before the click, because the board opens inside it and takes its targets from this
    // size: (100, 100), (900, 100) and (100, 900).
    host->setChildClientSize({1000, 1000});
    host->queueModalScript({nullptr, [](platform::Dialog& d, FakeDialogHost& h) {
                                auto& board = static_cast<CDrawBoardDlg&>(d);
                                EXPECT_EQ(board.m_Mode, CDrawBoardDlg::kModeCalibration);
                                EXPECT_TRUE(h.maximized());
                                for (Point p : {Point{110, 100}, Point{910, 100}, Point{110, 900}}) {
                                    board.OnLButtonDown(p.x, p.y, platform::kMkLButton);
                                    board.OnLButtonUp(p.x, p.y, 0);
                                }
                                testing::internal::CaptureStdout();
                                h.click(d, IDC_BOARD_OK);
                                testing::internal::GetCapturedStdout();
                            }});
    click(IDC_CALIBRATION);
    EXPECT_EQ(host->modalTemplates(), std::vector<int>{IDD_DRAWBOARD});
    EXPECT_EQ(+dlg.m_Param.Calibration[6], 1000);
    EXPECT_EQ(+dlg.m_Param.Calibration[0], 1000);
    EXPECT_LT(+dlg.m_Param.Calibration[2], 0);  // shifts touches back to the left
    // Confirming on the board sends nothing; an operator can still close without applying.
    EXPECT_TRUE(lib.callsOf("setAllTouchParam").empty());
    click(IDC_APPLY);
    ASSERT_EQ(lib.sentTouchParams().size(), 1u);
    EXPECT_EQ(+lib.sentTouchParams()[0].param.Calibration[2], +dlg.m_Param.Calibration[2]);
}

TEST_F(ControllerTest, TouchAreaButtonOpensTheBoardInTouchAreaMode) {
    lib.addFrame(makeFrame(1, validTouchParam()));
    start();
    connect();
    // Starts with a value the test does not expect, so it also fails if the script never runs.
    int mode = -1;
    host->queueModalScript({nullptr, [&mode](platform::Dialog& d, FakeDialogHost&) {
                                mode = static_cast<CDrawBoardDlg&>(d).m_Mode;
                            }});
    click(IDC_TOUCH_AREA);
    EXPECT_EQ(mode, CDrawBoardDlg::kModeTouchArea);
}

TEST_F(ControllerTest, DrawingTestOpensWithoutSelectionAndTiesVexitraModeDisplays) {
    start();
    // Starts as true, so a script that never ran cannot pass for an untied board.
    bool tied = true;
    host->queueModalScript({nullptr, [&tied](platform::Dialog& d, FakeDialogHost& h) {
                                auto& board = static_cast<CDrawBoardDlg&>(d);
                                EXPECT_EQ(board.m_Mode, CDrawBoardDlg::kModeDrawing);
                                EXPECT_TRUE(h.maximized());
                                tied = board.m_bTiedToDisplay;
                            }});
    click(IDC_DRAWING_TEST);
    EXPECT_EQ(host->modalTemplates(), std::vector<int>{IDD_DRAWBOARD});
    EXPECT_FALSE(tied);

    // Touch mode 2 together with mouse emulation is what ties the board to the frame's display;
    // the first opening, with no frame, had neither.
    auto p = validTouchParam();
    p.TouchMode = 2;
    lib.addFrame(makeFrame(2, p));  // mouse emulation on: column 3 "Y"
    connect();
    host->queueModalScript({nullptr, [](platform::Dialog& d, FakeDialogHost& h) {
                                auto& board = static_cast<CDrawBoardDlg&>(d);
                                EXPECT_TRUE(board.m_bTiedToDisplay);
                                EXPECT_EQ(+board.m_Display.OriginX, 1920);
                                // The display starts at x 1920 and is 1920 wide, so its right edge
                                // is 3840.
                                EXPECT_EQ(h.placement(), (Rect{1920, 0, 3840, 1080}));
                            }});
    click(IDC_DRAWING_TEST);
    // The checks in the second script count only if the board really opened, and this confirms the
    // second opening.
    EXPECT_EQ(host->modalTemplates().size(), 2u);
}
