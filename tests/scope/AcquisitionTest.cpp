// Modes and the codes that reach the frame, module windows, dumps becoming
// chart points, captures, averages, collections, toggles and the track bar.

#include <cmath>
#include <string>
#include <vector>

#include "scope/LedCheck.h"
#include "tests/scope/ScopeFixture.h"
#include "tests/support/RecordingCanvas.h"

using scopetest::makeDump;
using scopetest::makePanel;
using scopetest::ScopeTest;

namespace {

// Drives the scope dialog against a recording host and device library, then reads back its fields,
// its controls and the codes sent. A test adds a frame, starts, connects and selects it, or has
// startWithPanel set up one of 150 by 90 cells; clicks then choose mode, window, filter or
// capture, and deliver hands in one dump. Each dump passes through the selected window and the
// filter into the chart series and averages, and into a pending capture or LED collection. Clicks
// therefore have to come before the dump they should affect, and OnTimer before the average edits
// are read.
const int kModeButtonOf[] = {IDC_MODE_STOP,    IDC_MODE_AMBIENT_IR,        IDC_MODE_AMBIENT,
                             IDC_MODE_IR,      IDC_MODE_PERCENT,           IDC_MODE_MAXIMAL_IR,
                             IDC_MODE_LEFT_TILT_PERCENT, IDC_MODE_LEFT_TILT_MAXIMAL,
                             IDC_MODE_RIGHT_TILT_PERCENT, IDC_MODE_RIGHT_TILT_MAXIMAL};

// A uniform dump makes the expected average plain: the dialog shows the mean lit level times 40,
// so 30 everywhere reads 1200.00.
std::vector<std::uint8_t> filled(std::size_t n, std::uint8_t level) {
    return std::vector<std::uint8_t>(n, level);
}

}  // namespace

// ---------------------------------------------------------------- modes

TEST_F(ScopeTest, ModeButtonsSendTheirCodesWithTheAxisWhereItApplies) {
    struct Case {
        int axis;
        int mode;
        int code;          // sent with setDump
        int lastDumpCode;  // remembered
        bool paused;       // 200 ms before sending
    };
    // The remembered code is the axis in the high four bits and the mode in the low four: TL1 with
    // mode 6 gives 0x16. In these cases modes 1, 3 and 4 also send the axis, while 0, 5, 6, 7 and
    // 9 send the bare mode. The maximal modes 5, 7 and 9 are the ones that pause first.
    const Case cases[] = {
        {scope::TL1, 6, 6, 0x16, false},    {scope::TL1, 1, 0x11, 0x11, false},
        {scope::TR2, 0, 0, 0x40, false},    {scope::OT, 5, 5, 5, true},
        {scope::TR1, 3, 0x23, 0x23, false}, {scope::TL2, 7, 7, 0x37, true},
        {scope::OT, 9, 9, 9, true},         {scope::TR2, 4, 0x44, 0x44, false},
    };
    startWithPanel("LumivaneX");
    for (const Case& c : cases) {
        SCOPED_TRACE("axis " + std::to_string(c.axis) + " mode " + std::to_string(c.mode));
        dlg.m_DumpAxis = c.axis;
        lib.clearCalls();
        // The host's pauses add up over the cases, unlike the library's calls, which are cleared,
        // so the difference is what counts.
        const std::size_t pausesBefore = host->pauses().size();
        // The table is indexed by mode number, so its order must match the values that m_ScopeMode
        // takes.
        click(kModeButtonOf[c.mode]);
        ASSERT_EQ(setDumps().size(), 1u);
        EXPECT_EQ(setDumps()[0], std::make_pair(7, c.code));
        EXPECT_EQ(dlg.m_LastDumpCode, c.lastDumpCode);
        EXPECT_EQ(dlg.m_ScopeMode, c.mode);
        EXPECT_EQ(host->pauses().size() - pausesBefore, c.paused ? 1u : 0u);
        // Exactly one of the ten buttons may be checked, so the one from the previous case has to
        // be released.
        for (int m = 0; m < 10; ++m) EXPECT_EQ(host->isChecked(kModeButtonOf[m]), m == c.mode);
    }
}

TEST_F(ScopeTest, StopKeepsTheAxisInTheLastCodeSoLateDumpsAreStillCharted) {
    startWithPanel("LumivaneX");
    // An axis other than OT matters here: with OT the remembered code would be 0 as well and the
    // two codes could not be told apart.
    dlg.m_DumpAxis = scope::TR2;
    click(IDC_MODE_STOP);
    EXPECT_EQ(setDumps().back(), std::make_pair(7, 0));
    EXPECT_EQ(dlg.m_LastDumpCode, 0x40);
    // This dump comes after the stop, as one already on its way from the device would.
    deliver(makeDump(filled(150, 30), filled(90, 20)));
    EXPECT_EQ(dlg.m_XAverageText, "1200.00");
    EXPECT_DOUBLE_EQ(dlg.m_ChartX.Serie(0).pY[149], 30.0);
}

TEST_F(ScopeTest, AModeButtonWithoutASelectedDeviceOnlyChecksItself) {
    // The frame is added and connected but deliberately not selected.
    lib.addFrame(makePanel(7, "Panel/Rev2", 150, 90));
    start();
    connect();
    click(IDC_MODE_MAXIMAL_IR);
    EXPECT_TRUE(host->isChecked(IDC_MODE_MAXIMAL_IR));
    EXPECT_TRUE(setDumps().empty());
    // The button shows checked while the mode itself stays at Stop, because no request went out.
    EXPECT_EQ(dlg.m_ScopeMode, scope::Stop);
    EXPECT_TRUE(host->pauses().empty());
}

TEST_F(ScopeTest, RightTiltModesClearBothCharts) {
    startWithPanel("LumivaneX");
    deliver(makeDump(filled(150, 30), filled(90, 20)));
    // Shows that the chart held levels before, so the zeros below mean cleared and not never
    // filled.
    ASSERT_DOUBLE_EQ(dlg.m_ChartX.Serie(0).pY[3], 30.0);
    click(IDC_MODE_RIGHT_TILT_PERCENT);
    EXPECT_DOUBLE_EQ(dlg.m_ChartX.Serie(0).pY[3], 0.0);
    EXPECT_DOUBLE_EQ(dlg.m_ChartY.Serie(0).pY[3], 0.0);
}

TEST_F(ScopeTest, DumpsAreIgnoredUntilTheFirstModeRequest) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 150, 90));
    start();
    connect();
    // The sizes are set by hand so that missing dimensions cannot be why the dump is ignored; what
    // is absent is a mode request.
    dlg.m_SysInfo.X_CELL_SIZE = 150;
    dlg.m_SysInfo.Y_CELL_SIZE = 90;
    deliver(makeDump(filled(150, 30), filled(90, 20)));
    EXPECT_EQ(dlg.m_ChartX.GetPointCount(), 0);
    EXPECT_EQ(dlg.m_XAverageText, "");
}

// ---------------------------------------------------------------- module windows

TEST_F(ScopeTest, ModuleTablesSplitTheCellsAndTheTenthModuleIsTheRest) {
    startWithPanel();
    // 150 cells are nine modules of 16 and a rest of 6; 90 cells are five of 16 and a rest of 10.
    EXPECT_EQ(dlg.m_XModuleSizes,
              (std::vector<unsigned>{16, 16, 16, 16, 16, 16, 16, 16, 16, 6}));
    EXPECT_EQ(dlg.m_YModuleSizes, (std::vector<unsigned>{16, 16, 16, 16, 16, 10}));
    for (int id : {IDC_X_TOTAL, IDC_X_MODULE1, IDC_X_MODULE8, IDC_X_MODULE9, IDC_X_MODULE10})
        EXPECT_TRUE(host->isVisible(id)) << id;
    EXPECT_TRUE(host->isVisible(IDC_Y_MODULE6));
    EXPECT_FALSE(host->isVisible(IDC_Y_MODULE7));
    EXPECT_FALSE(host->isVisible(IDC_Y_MODULE10));

    click(IDC_X_MODULE10);
    // Nine modules of 16 come before the tenth, so it starts at 144. The end is exclusive: 144 + 6
    // = 150.
    EXPECT_EQ(dlg.m_StartX, 144);
    EXPECT_EQ(dlg.m_XCount, 6);
    EXPECT_EQ(dlg.m_EndX, 150);

    // Cells outside the window are 0 and those inside run from 4 to 9, so a window off by even one
    // cell changes the first or last point.
    std::vector<std::uint8_t> x(150, 0);
    for (int c = 144; c < 150; ++c) x[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 140);
    deliver(makeDump(x, filled(90, 5)));
    const CRealTimeChart& chart = dlg.m_ChartX;
    EXPECT_EQ(chart.GetPointCount(), 6);
    // The points are numbered from 0 within the window; this offset is what turns them back into
    // cell numbers.
    EXPECT_EQ(chart.m_nLabelOffset, 144);
    EXPECT_DOUBLE_EQ(chart.GetXMax(), 6.0);
    EXPECT_EQ(chart.GetXTicks(), 12);
    EXPECT_DOUBLE_EQ(chart.Serie(0).pY[0], 4.0);  // cell 144
    EXPECT_DOUBLE_EQ(chart.Serie(0).pY[5], 9.0);  // cell 149

    // The x labels number the receivers from 1: 145 at the first tick, 150
    // five cells on.
    testsupport::RecordingCanvas screen;
    // Painting comes first because the labels are read from the background buffer that it draws.
    dlg.m_ChartX.paint(screen);
    auto* background = dynamic_cast<testsupport::RecordingCanvas*>(chart.BackgroundBuffer());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->texts(), (std::vector<std::string>{"145", "150"}));
}

// The Y buttons count Y modules: a frame whose X and Y modules differ in
// size shows which size each axis takes.
TEST_F(ScopeTest, YModuleButtonsTakeTheYModuleSize) {
    // 16 cells in an X module and 20 in a Y module: with equal sizes, a mix-up of the two axes
    // would not show.
    lib.addFrame(makePanel(7, "Panel/Rev2", 150, 90, 16, 20));
    start();
    connect();
    select(0);
    EXPECT_EQ(dlg.m_YModuleSizes, (std::vector<unsigned>{20, 20, 20, 20, 10}));
    click(IDC_Y_MODULE2);
    // With the X size, the second module would start at 16 instead of 20.
    EXPECT_EQ(dlg.m_StartY, 20);
    EXPECT_EQ(dlg.m_YCount, 20);
    EXPECT_EQ(dlg.m_EndY, 40);
    click(IDC_Y_MODULE5);
    // Four modules of 20 come before the fifth, which holds the remaining 10 cells, 80 to 89.
    EXPECT_EQ(dlg.m_StartY, 80);
    EXPECT_EQ(dlg.m_YCount, 10);
    EXPECT_EQ(dlg.m_EndY, 90);
    // The X window is left as it was.
    EXPECT_EQ(dlg.m_StartX, 0);
    EXPECT_EQ(dlg.m_XCount, 150);

    std::vector<std::uint8_t> y(90, 0);
    // The level equals the cell number, so each charted value names the cell it came from.
    for (int c = 80; c < 90; ++c) y[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
    deliver(makeDump(filled(150, 5), y));
    EXPECT_EQ(dlg.m_ChartY.GetPointCount(), 10);
    EXPECT_EQ(dlg.m_ChartY.m_nLabelOffset, 80);
    EXPECT_DOUBLE_EQ(dlg.m_ChartY.Serie(0).pY[0], 80.0);  // cell 80
    EXPECT_DOUBLE_EQ(dlg.m_ChartY.Serie(0).pY[9], 89.0);  // cell 89
}

TEST_F(ScopeTest, ModuleButtonsBeyondTheModuleCountDoNothing) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 40, 20));
    start();
    connect();
    select(0);
    // 40 cells are two modules of 16 and a rest of 8, so the buttons from the fourth on have no
    // module.
    ASSERT_EQ(dlg.m_XModuleSizes.size(), 3u);
    click(IDC_X_MODULE2);
    EXPECT_EQ(dlg.m_StartX, 16);
    click(IDC_X_MODULE5);
    // The selection counts modules from 1, with 0 for the total. The refused click leaves module 2
    // selected along with its window.
    EXPECT_EQ(dlg.m_XModuleSel, 2);
    EXPECT_EQ(dlg.m_StartX, 16);
    EXPECT_EQ(dlg.m_XCount, 16);
    click(IDC_X_TOTAL);
    EXPECT_EQ(dlg.m_StartX, 0);
    EXPECT_EQ(dlg.m_XCount, 40);
    EXPECT_TRUE(host->isChecked(IDC_X_TOTAL));
    EXPECT_FALSE(host->isChecked(IDC_X_MODULE2));
}

TEST_F(ScopeTest, WithoutCellsPerModuleOnlyTheTotalButtonsShow) {
    // Only the Y module size is 0, yet both tables come out empty: one missing size takes the
    // module split away from both axes.
    lib.addFrame(makePanel(7, "Panel/Rev2", 150, 90, 16, 0));
    start();
    connect();
    select(0);
    EXPECT_TRUE(dlg.m_XModuleSizes.empty());
    EXPECT_TRUE(dlg.m_YModuleSizes.empty());
    EXPECT_TRUE(host->isVisible(IDC_X_TOTAL));
    EXPECT_TRUE(host->isVisible(IDC_Y_TOTAL));
    EXPECT_FALSE(host->isVisible(IDC_X_MODULE1));
    EXPECT_FALSE(host->isVisible(IDC_Y_MODULE1));
    // The test host delivers the click although the button is hidden, so the handler itself has to
    // ignore it.
    click(IDC_X_MODULE1);
    EXPECT_EQ(dlg.m_XModuleSel, 0);
    EXPECT_EQ(dlg.m_XCount, 150);
}

TEST_F(ScopeTest, MoreThanTenModulesShowNoButtonOfThatAxis) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 200, 90));
    start();
    connect();
    select(0);
    // 200 cells are twelve modules of 16 and a rest of 8. There are ten buttons, and the axis
    // hides its total button too rather than show part of the split.
    EXPECT_EQ(dlg.m_XModuleSizes.size(), 13u);
    EXPECT_FALSE(host->isVisible(IDC_X_TOTAL));
    EXPECT_FALSE(host->isVisible(IDC_X_MODULE1));
    // Y has six modules and is judged by itself.
    EXPECT_TRUE(host->isVisible(IDC_Y_TOTAL));
}

// ---------------------------------------------------------------- averages

TEST_F(ScopeTest, AveragesLeaveDarkCellsOutAndFollowTheFilter) {
    struct Case {
        std::vector<std::uint8_t> levels;
        bool filter;
        const char* average;
    };
    // The dark cell counts neither in the sum nor in the divisor: (10 + 20) / 2 = 15, times 40 is
    // 600, and two thirds of that is 400. Dividing by all three cells would give 400 without the
    // filter.
    const Case cases[] = {
        {{10, 0, 20}, false, "600.00"},
        {{10, 0, 20}, true, "400.00"},
        {{0, 0, 0}, false, "0.00"},  // no lit cell: 0, not 0 / 0
        {{0, 0, 0}, true, "0.00"},
        {{255, 255, 255}, false, "10200.00"},
    };
    lib.addFrame(makePanel(7, "Panel/Rev2", 3, 3, 3, 3));
    start();
    connect();
    select(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.average);
        // The filter button toggles and the dialog lives on through the cases, so it is clicked
        // only when the state has to change. A numerator of 1.0 means the filter is off.
        if ((dlg.m_FilterNum != 1.0) != c.filter) click(IDC_FILTER);
        deliver(makeDump(c.levels, c.levels));
        EXPECT_EQ(dlg.m_XAverageText, c.average);
        EXPECT_EQ(dlg.m_YAverageText, c.average);
        // The dump sets the average texts; the edits get them at the timer tick.
        dlg.OnTimer(0);
        EXPECT_EQ(host->getText(IDC_X_AVERAGE), c.average);
        EXPECT_EQ(host->getText(IDC_Y_AVERAGE), c.average);
        // The average also feeds the chart's mark, where 0 / 0 would end up as NaN.
        EXPECT_FALSE(std::isnan(dlg.m_ChartX.m_dMarkReference));
    }
}

// The timer shows the averages ten times a second; an edit that already
// shows its average is left alone, one that does not (a new average, the
// operator's typing) gets it.
TEST_F(ScopeTest, AverageEditsAreWrittenOnlyWhenTheirTextDiffers) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 3, 3, 3, 3));
    start();
    connect();
    select(0);
    // Setting up may already have written to the edits, so the steps count from here.
    const int xBefore = host->textWrites(IDC_X_AVERAGE);
    const int yBefore = host->textWrites(IDC_Y_AVERAGE);
    struct Step {
        const char* what;
        std::vector<std::uint8_t> x, y;  // dump levels, empty: no dump
        const char* typed;               // into the X edit first, null: nothing
        int xWrites, yWrites;            // setText calls since the start
    };
    // The write counts are running totals. {20, 0, 20} averages 800.00 where {10, 0, 20} gave
    // 600.00, so X is written again while Y stays at 400.00.
    const Step steps[] = {
        {"first averages", {10, 0, 20}, {10, 10, 10}, nullptr, 1, 1},
        {"same dump again", {10, 0, 20}, {10, 10, 10}, nullptr, 1, 1},
        {"no dump in between", {}, {}, nullptr, 1, 1},
        {"X moves, Y stays", {20, 0, 20}, {10, 10, 10}, nullptr, 2, 1},
        {"the operator typed over X", {}, {}, "12", 3, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.x.empty()) deliver(makeDump(step.x, step.y));
        // The typing has to come before the tick, which finds "12" in place of the average and
        // puts it back. The typing itself does not add to the write count.
        if (step.typed) host->type(IDC_X_AVERAGE, step.typed);
        dlg.OnTimer(0);
        EXPECT_EQ(host->getText(IDC_X_AVERAGE), dlg.m_XAverageText);
        EXPECT_EQ(host->getText(IDC_Y_AVERAGE), dlg.m_YAverageText);
        EXPECT_EQ(host->textWrites(IDC_X_AVERAGE) - xBefore, step.xWrites);
        EXPECT_EQ(host->textWrites(IDC_Y_AVERAGE) - yBefore, step.yWrites);
    }
}

TEST_F(ScopeTest, FilterScalesTheChartedLevelsByTwoThirds) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 3, 3, 3, 3));
    start();
    connect();
    select(0);
    click(IDC_FILTER);
    EXPECT_DOUBLE_EQ(dlg.m_FilterNum / dlg.m_FilterDen, 2.0 / 3.0);
    deliver(makeDump({30, 0, 60}, {3, 3, 3}));
    // 30 * 2 / 3 = 20 and 60 * 2 / 3 = 40.
    EXPECT_DOUBLE_EQ(dlg.m_ChartX.Serie(0).pY[0], 20.0);
    EXPECT_DOUBLE_EQ(dlg.m_ChartX.Serie(0).pY[2], 40.0);
    // A second click restores 1 / 1 exactly, so turning the filter on and off leaves no rounding
    // behind.
    click(IDC_FILTER);
    EXPECT_DOUBLE_EQ(dlg.m_FilterNum, 1.0);
    EXPECT_DOUBLE_EQ(dlg.m_FilterDen, 1.0);
}

TEST_F(ScopeTest, PercentModesShowZeroAveragesAndMaximalModesMarkTheAverage) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 3, 3, 3, 3));
    start("LumivaneX");
    connect();
    select(0);
    click(IDC_MODE_PERCENT);
    deliver(makeDump({10, 0, 20}, {10, 10, 10}));
    // The average is still computed in a percent mode; the mark stays at 0 and the timer shows
    // "0.0" in its place.
    EXPECT_EQ(dlg.m_XAverageText, "600.00");
    EXPECT_DOUBLE_EQ(dlg.m_ChartX.m_dMarkReference, 0.0);
    dlg.OnTimer(0);
    EXPECT_EQ(host->getText(IDC_X_AVERAGE), "0.0");
    EXPECT_EQ(host->getText(IDC_Y_AVERAGE), "0.0");

    click(IDC_MODE_MAXIMAL_IR);
    deliver(makeDump({10, 0, 20}, {10, 10, 10}));
    // Both marks follow their own axis: X has 15 * 40 = 600 without its dark cell, Y has 10 * 40 =
    // 400.
    EXPECT_DOUBLE_EQ(dlg.m_ChartX.m_dMarkReference, 600.0);
    EXPECT_DOUBLE_EQ(dlg.m_ChartY.m_dMarkReference, 400.0);
    EXPECT_EQ(dlg.m_ChartX.m_nMarkPercent, 33);
    dlg.OnTimer(0);
    EXPECT_EQ(host->getText(IDC_X_AVERAGE), "600.00");

    click(IDC_MODE_LEFT_TILT_MAXIMAL);
    deliver(makeDump({10, 0, 20}, {10, 10, 10}));
    // The mark's percentage depends on the mode: 33 for maximal IR, 20 for the left tilt. A dump
    // has to follow the click before it is read.
    EXPECT_EQ(dlg.m_ChartX.m_nMarkPercent, 20);
}

// ---------------------------------------------------------------- captures

TEST_F(ScopeTest, CapturesAreReferenceSeriesUnderTheLiveTraceWhichIsLastAndRed) {
    // Four cells a axis: a chart shows n series only with more than n points.
    lib.addFrame(makePanel(7, "Panel/Rev2", 4, 4, 4, 4));
    start();
    connect();
    select(0);
    const platform::Color red = platform::rgb(255, 0, 0);

    click(IDC_CAPTURE1);
    // One dump serves twice, as the capture and as the live trace, hence two series already.
    deliver(makeDump({10, 11, 12, 13}, {14, 15, 16, 17}));  // fills capture 1
    EXPECT_EQ(dlg.m_ChartX.GetSeriesShown(), 2);
    EXPECT_FALSE(dlg.m_Capture1.pending);
    // A capture keeps both axes in one array, X first, so Y cell 1 is at 4 + 1 = 5.
    EXPECT_DOUBLE_EQ(dlg.m_Capture1.levels[5], 15.0);  // Y cell 1 after the 4 X cells

    click(IDC_CAPTURE2);
    deliver(makeDump({20, 21, 22, 23}, {24, 25, 26, 27}));  // fills capture 2
    // The dump that filled capture 2 was also the live trace then; a third one is needed to tell
    // the two apart.
    deliver(makeDump({30, 31, 32, 33}, {34, 35, 36, 37}));  // live only
    const CRealTimeChart& x = dlg.m_ChartX;
    EXPECT_EQ(x.GetSeriesShown(), 3);
    // Capture 2 is placed below capture 1, whatever the order in which they were taken.
    EXPECT_EQ(x.Serie(0).pY, (std::vector<double>{20, 21, 22, 23}));  // capture 2
    EXPECT_EQ(x.Serie(1).pY, (std::vector<double>{10, 11, 12, 13}));  // capture 1
    EXPECT_EQ(x.Serie(2).pY, (std::vector<double>{30, 31, 32, 33}));  // live
    EXPECT_EQ(x.Serie(2).crColor, red);
    EXPECT_EQ(dlg.m_ChartY.Serie(0).pY, (std::vector<double>{24, 25, 26, 27}));
    EXPECT_EQ(dlg.m_ChartY.Serie(1).pY, (std::vector<double>{14, 15, 16, 17}));
    EXPECT_EQ(dlg.m_ChartY.Serie(2).pY, (std::vector<double>{34, 35, 36, 37}));

    // Capture 1 off: capture 2 alone is series 0, live series 1 in red.
    click(IDC_CAPTURE1);
    // The series are laid out again with each dump, so switching a capture off shows in the chart
    // after this one.
    deliver(makeDump({40, 41, 42, 43}, {44, 45, 46, 47}));
    EXPECT_EQ(x.GetSeriesShown(), 2);
    EXPECT_EQ(x.Serie(0).pY, (std::vector<double>{20, 21, 22, 23}));
    EXPECT_EQ(x.Serie(1).pY, (std::vector<double>{40, 41, 42, 43}));
    EXPECT_EQ(x.Serie(1).crColor, red);
    // Its levels stay; switching it on again takes a fresh capture.
    EXPECT_DOUBLE_EQ(dlg.m_Capture1.levels[0], 10.0);
    click(IDC_CAPTURE1);
    // Being switched on again is not enough to replace the old levels; the next dump does that.
    EXPECT_TRUE(dlg.m_Capture1.pending);
    deliver(makeDump({50, 51, 52, 53}, {54, 55, 56, 57}));
    EXPECT_DOUBLE_EQ(dlg.m_Capture1.levels[0], 50.0);
}

TEST_F(ScopeTest, CapturesTakeTheFilterFactorOfTheirMoment) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 3, 2, 3, 2));
    start();
    connect();
    select(0);
    click(IDC_FILTER);
    click(IDC_CAPTURE1);
    deliver(makeDump({30, 60, 90}, {3, 6}));
    // 60 * 2 / 3 = 40. Index 4 is Y cell 1 after the 3 X cells: 6 * 2 / 3 = 4.
    EXPECT_DOUBLE_EQ(dlg.m_Capture1.levels[1], 40.0);
    EXPECT_DOUBLE_EQ(dlg.m_Capture1.levels[4], 4.0);
}

TEST_F(ScopeTest, AFrameOfMoreThan1024CellsChartsWithoutWritingPastTheCaptures) {
    // 1000 + 100 cells: the Y capture indices run from 1000 to 1099.
    lib.addFrame(makePanel(7, "Panel/Rev2", 1000, 100, 100, 50));
    start();
    connect();
    select(0);
    click(IDC_CAPTURE1);
    click(IDC_CAPTURE2);
    std::vector<std::uint8_t> y(100);
    // The levels run from 1 to 100 and are never 0, so a 0 read from a capture series can only
    // mean that the cell has no reference.
    for (std::size_t c = 0; c < y.size(); ++c) y[c] = static_cast<std::uint8_t>(c + 1);
    // Both captures are pending, and this one dump fills them both.
    deliver(makeDump(filled(1000, 7), y));
    deliver(makeDump(filled(1000, 8), y));
    const CRealTimeChart& chart = dlg.m_ChartY;
    ASSERT_EQ(chart.GetPointCount(), 100);
    EXPECT_EQ(chart.GetSeriesShown(), 3);
    // Cells that fit keep their reference; the others have none (0).
    EXPECT_DOUBLE_EQ(chart.Serie(0).pY[23], 24.0);
    EXPECT_DOUBLE_EQ(chart.Serie(0).pY[24], 0.0);
    EXPECT_DOUBLE_EQ(chart.Serie(2).pY[99], 100.0);  // the live trace is whole
    // The captured 7 remains although the second dump carried 8.
    EXPECT_DOUBLE_EQ(dlg.m_Capture1.levels[999], 7.0);
    // The average comes from the live dump and not from the capture, so all 100 cells count: 50.5
    // * 40 = 2020.
    EXPECT_EQ(dlg.m_YAverageText, "2020.00");
}

TEST_F(ScopeTest, LevelsPastTheEndOfAShortDumpReadAsZero) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 3, 2, 3, 2));
    start();
    connect();
    select(0);
    const std::vector<std::uint8_t> dump = makeDump({10, 20, 30}, {40, 50});
    // Seven bytes come before the levels, and four of the five levels follow. The dialog has to go
    // by this length and not by the frame's cell counts.
    dlg.OnReadDump(dump.data(), 7 + 4);  // the last Y level is missing
    EXPECT_EQ(dlg.m_ChartY.Serie(0).pY, (std::vector<double>{40, 0}));
    // The missing level counts as a dark cell and is left out: 40 * 40 = 1600, not half of it.
    EXPECT_EQ(dlg.m_YAverageText, "1600.00");
    // Without a buffer all the levels are past the end, so the average is that of a dark frame.
    dlg.OnReadDump(nullptr, 0);
    EXPECT_EQ(dlg.m_XAverageText, "0.00");
}

// ---------------------------------------------------------------- collections

TEST_F(ScopeTest, LedCheckInAMaximalModeCollectsOneWindowAndListsTheWeakReceivers) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 4, 2, 4, 2));
    start();
    connect();
    select(0);
    // The maximal mode has to be set before the LED check, which otherwise would not start a
    // collection.
    click(IDC_MODE_MAXIMAL_IR);
    click(IDC_LED_CHECK);
    EXPECT_EQ(dlg.m_bCollect, 1);
    click(IDC_FILTER);  // the collection takes raw levels
    deliver(makeDump({10, 0, 10, 2}, {5, 5}));
    // Raw levels times 40, with the filter on: 10 gives 400, where a filtered level would give
    // about 267.
    EXPECT_EQ(dlg.m_CollectX, (std::vector<int>{400, 0, 400, 80}));
    EXPECT_EQ(dlg.m_CollectY, (std::vector<int>{200, 200}));
    // One dump fills both windows, which ends the collection and runs the check.
    EXPECT_EQ(dlg.m_bCollect, 0);
    const std::string log = host->control(IDC_LOG)->richText;
    EXPECT_NE(log.find(scope::kLedCheckHeading), std::string::npos);
    // The receivers are numbered from 1: the dark cell 1 is listed as 2, and cell 3, at 80 against
    // 400, as 4. Y has equal levels and so no entry.
    EXPECT_NE(log.find("X index(S:2 R:2)"), std::string::npos);
    EXPECT_NE(log.find("X index(S:4 R:4)"), std::string::npos);
    EXPECT_EQ(log.find("X index(S:1 R:1)"), std::string::npos);
    EXPECT_EQ(log.find("Y index"), std::string::npos);

    // Later dumps neither grow the collection nor repeat the check.
    deliver(makeDump({10, 0, 10, 2}, {5, 5}));
    EXPECT_EQ(dlg.m_CollectX.size(), 4u);
    EXPECT_EQ(host->control(IDC_LOG)->richText, log);
}

// A frame that shows no light at all: nothing to measure against, so the
// check writes its heading alone, once, in every maximal mode.
TEST_F(ScopeTest, LedCheckOfAFrameWithoutLightWritesTheHeadingAlone) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 4, 2, 4, 2));
    start();
    connect();
    select(0);
    // Clicked once before the loop, so the filter stays on in all three modes.
    click(IDC_FILTER);  // the collection takes raw levels
    std::string expected;
    for (int mode : {IDC_MODE_MAXIMAL_IR, IDC_MODE_LEFT_TILT_MAXIMAL, IDC_MODE_RIGHT_TILT_MAXIMAL}) {
        SCOPED_TRACE(mode);
        click(mode);
        click(IDC_LED_CHECK);
        ASSERT_EQ(dlg.m_bCollect, 1);
        deliver(makeDump({0, 0, 0, 0}, {0, 0}));
        EXPECT_EQ(dlg.m_CollectX, (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(dlg.m_CollectY, (std::vector<int>{0, 0}));
        EXPECT_EQ(dlg.m_bCollect, 0);
        // No lit cell: no average, rather than 0 / 0.
        EXPECT_EQ(dlg.m_XAverageText, "0.00");
        EXPECT_EQ(dlg.m_YAverageText, "0.00");
        // The log is never emptied between the modes, so the expected text grows by one heading
        // each time.
        expected += std::string(scope::kLedCheckHeading) + "\r\n";
        // A second dark dump shows that the check does not run again by itself.
        deliver(makeDump({0, 0, 0, 0}, {0, 0}));
        ASSERT_NE(host->control(IDC_LOG), nullptr);
        EXPECT_EQ(host->control(IDC_LOG)->richText, expected);
    }
    EXPECT_EQ(host->control(IDC_LOG)->richColors,
              std::vector<platform::Color>(3, scope::kLogRed));
}

// A finished collection stays as it was when the operator then narrows a
// window (it may be longer than the new window), and is never used so: the
// next LED check starts from nothing and takes only the new window.
TEST_F(ScopeTest, ACollectionFromAWiderWindowIsNotUsedAfterTheWindowNarrows) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 4, 4, 4, 2));
    start();
    connect();
    select(0);
    click(IDC_MODE_MAXIMAL_IR);
    click(IDC_LED_CHECK);
    deliver(makeDump({10, 10, 10, 10}, {5, 5, 5, 5}));
    ASSERT_EQ(dlg.m_CollectY.size(), 4u);
    ASSERT_EQ(dlg.m_bCollect, 0);

    click(IDC_Y_MODULE2);  // cells 3 and 4
    ASSERT_EQ(dlg.m_YCount, 2);
    EXPECT_EQ(dlg.m_CollectY.size(), 4u) << "kept as it was taken";
    deliver(makeDump({10, 10, 10, 10}, {5, 5, 5, 5}));
    EXPECT_EQ(dlg.m_CollectY.size(), 4u) << "no dump adds to a finished collection";

    // The first check has already written to the log; only the text added after this point is
    // searched below.
    const std::size_t logBefore = host->control(IDC_LOG)->richText.size();
    click(IDC_LED_CHECK);
    // The old collection is emptied by the click itself, before any dump arrives.
    EXPECT_TRUE(dlg.m_CollectY.empty());
    deliver(makeDump({10, 10, 10, 10}, {5, 5, 5, 0}));
    // Cells 2 and 3 of the dump alone: 5 * 40 = 200 and 0.
    EXPECT_EQ(dlg.m_CollectY, (std::vector<int>{200, 0}));
    const std::string log = host->control(IDC_LOG)->richText.substr(logBefore);
    // The dark cell is second in the window but is listed by its place in the whole axis, 2 + 2 =
    // 4, so the window's start has to be added.
    EXPECT_NE(log.find("Y index(S:4 R:4)"), std::string::npos) << log;
    EXPECT_EQ(log.find("Y index(S:1"), std::string::npos) << log;
    EXPECT_EQ(log.find("Y index(S:2"), std::string::npos) << log;
}

TEST_F(ScopeTest, LedCheckOutsideTheMaximalModesOnlyEmptiesTheCollections) {
    startWithPanel();
    // Put in by hand, so that an empty list afterwards shows that the click cleared it.
    dlg.m_CollectX = {1, 2};
    click(IDC_LED_CHECK);
    EXPECT_EQ(dlg.m_bCollect, 0);
    EXPECT_TRUE(dlg.m_CollectX.empty());
    deliver(makeDump(filled(150, 9), filled(90, 9)));
    EXPECT_TRUE(dlg.m_CollectX.empty());
    EXPECT_TRUE(host->control(IDC_LOG)->richText.empty());
}

// ---------------------------------------------------------------- draw style, track bar

TEST_F(ScopeTest, BarButtonCyclesTheStyleAndNamesTheNextOne) {
    startWithPanel();
    // Three styles are named by state, but after the first click the button goes between 1 and 2
    // and does not come back to 0. The caption names what the next click will bring, so state 2
    // offers "Bar" again.
    const struct {
        int state;
        const char* caption;
    } steps[] = {{1, "Ellipse"}, {2, "Bar"}, {1, "Ellipse"}, {2, "Bar"}};
    EXPECT_EQ(host->getText(IDC_BAR), "Bar");
    for (const auto& s : steps) {
        click(IDC_BAR);
        EXPECT_EQ(dlg.m_BarState, s.state);
        EXPECT_EQ(host->getText(IDC_BAR), s.caption);
        // The button acts as a plain push button and must not stay pressed.
        EXPECT_FALSE(host->isChecked(IDC_BAR));
    }
    deliver(makeDump(filled(150, 9), filled(90, 9)));
    EXPECT_EQ(dlg.m_ChartX.GetDrawStyle(), 2);
}

TEST_F(ScopeTest, TrackBarSetsTheYRangeOnPageAndThumbPositionOnly) {
    startWithPanel();
    EXPECT_EQ(host->getText(IDC_YRANGE_LABEL), "x  0  (0 - 4095)");
    deliver(makeDump(filled(150, 9), filled(90, 9)));
    // The range before any scrolling, so that the changes below can be seen against it.
    ASSERT_DOUBLE_EQ(dlg.m_ChartX.GetYMax(), 100.0);

    // The position sent with these codes is 40, so a code wrongly acted on would show as a range
    // of 40 instead of 100.
    for (int code : {0, 1, 5, 6, 7, 8}) {
        dlg.OnHScroll(IDC_YRANGE, code, 40);
        EXPECT_EQ(dlg.m_YMax, 100) << code;
    }
    struct Case {
        int code, position;
        const char* label;
    };
    // The label shows 100 minus the position, padded to three places, and 4095 * position / 100
    // without its fraction: 50 gives 2047.5 and so 2047, 90 gives 3685.5 and so 3685. Position 0
    // is taken as it is.
    const Case cases[] = {{4, 50, "x 50  (0 - 2047)"},
                          {2, 90, "x 10  (0 - 3685)"},
                          {3, 0, "x100  (0 - 0)"},
                          {4, 100, "x  0  (0 - 4095)"}};
    for (const Case& c : cases) {
        dlg.OnHScroll(IDC_YRANGE, c.code, c.position);
        EXPECT_EQ(dlg.m_YMax, c.position);
        EXPECT_EQ(host->getText(IDC_YRANGE_LABEL), c.label);
        EXPECT_DOUBLE_EQ(dlg.m_ChartX.GetYMax(), c.position);
        EXPECT_DOUBLE_EQ(dlg.m_ChartY.GetYMax(), c.position);
        // Setting the Y range must leave the X range at the width of each axis's window, 150 and
        // 90 cells.
        EXPECT_DOUBLE_EQ(dlg.m_ChartX.GetXMax(), 150.0);
        EXPECT_DOUBLE_EQ(dlg.m_ChartY.GetXMax(), 90.0);
    }
}
