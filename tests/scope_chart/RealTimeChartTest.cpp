/*
 * Drives the real-time chart on a fake dialog host and checks its stored points, its pixel mapping
 * and the drawing operations it emits. The fixture attaches one chart to a fake control, whose
 * size fixes the layout; a test then sets range and series count, allocates with SetPointCount and
 * adds points. Single Draw calls go to a plain recording canvas, while a tracking canvas shows
 * which buffer a paint copied where. The order of the setup matters: SetPointCount allocates for
 * the series count in force at that moment, and AddPoint refuses a series without arrays.
 */
#include "scope/chart/RealTimeChart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/scope_chart/ChartTestSupport.h"
#include "tests/support/FakeDialogHost.h"

using platform::Color;
using platform::Rect;
using platform::rgb;
using testsupport::DrawOp;
using testsupport::FakeDialogHost;
using testsupport::RecordingCanvas;

namespace {

constexpr int kChartId = 1001;
constexpr Color kRed = rgb(255, 0, 0);
constexpr Color kYellow = rgb(255, 255, 0);
constexpr Color kMagenta = rgb(255, 0, 255);
constexpr Color kBlack = rgb(0, 0, 0);
constexpr Color kBlue = rgb(0, 0, 255);
constexpr Color kGrey = rgb(153, 153, 153);
constexpr Color kGreen = rgb(0, 255, 0);
// Ordered comparisons with a NaN are all false, so a clamp built from comparisons alone would let
// it through to the index conversion.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A chart attached to a 232 x 254 control: the frame is (2, 2)-(230, 252)
// and the plot (20, 27)-(220, 227), 200 pixels each way.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The size has to be set first, because attaching the chart computes its frame and plot
        // from it. A later change of size needs an UpdateLayout call.
        host.setCustomControlSize(kChartId, {232, 254});
        host.attachCustomControl(kChartId, &chart);
    }
    // Counts the chart's repaint requests and holds the control's size, which a test can overwrite
    // to act out a resize.
    testsupport::FakeControlSite& site() { return *host.customControlSite(kChartId); }

    // The scope's configuration of a window of n receivers.
    void configure(int n, int offset = 0, double yMax = 100) {
        // The label at x reads x + 1 + offset: with an offset of 144, the tick at x 0 reads 145
        // and the one at x 5 reads 150.
        chart.m_nLabelOffset = offset;
        chart.SetRange(0, n, 0, yMax);
        // Must precede SetPointCount, which gives arrays only to as many series as are set when it
        // runs.
        chart.m_nSeriesCount = 3;
        // A fatal assertion in a helper returns from the helper alone; the calling test carries on
        // with the failure recorded.
        ASSERT_TRUE(chart.SetPointCount(n));
        chart.SetAxisPosition(0);
        chart.SetTicks(2 * n, 4);
    }

    // A line of no length passes this check and isHorizontal alike.
    static bool isVertical(const DrawOp& op) {
        return op.kind == DrawOp::Line && op.rect.left == op.rect.right;
    }
    static bool isHorizontal(const DrawOp& op) {
        return op.kind == DrawOp::Line && op.rect.top == op.rect.bottom;
    }

    // Members are destroyed in reverse order, so the chart goes first, while the host it is
    // attached to still exists.
    FakeDialogHost host;
    CRealTimeChart chart;
};

// The frame is the client area less 2 pixels on each side. The plot lies inside the frame by 18
// pixels at the left, 25 at the top, 10 at the right and 25 at the bottom.
TEST_F(ChartTest, AttachingLaysOutFrameAndPlotFromTheClientArea) {
    EXPECT_EQ(chart.ClientRect(), (Rect{0, 0, 232, 254}));
    EXPECT_EQ(chart.FrameRect(), (Rect{2, 2, 230, 252}));
    EXPECT_EQ(chart.PlotRect(), (Rect{20, 27, 220, 227}));
    EXPECT_EQ(host.customControl(kChartId), &chart);
}

TEST_F(ChartTest, DefaultsBeforeTheOwnerConfigures) {
    EXPECT_EQ(chart.GetXMin(), -10);
    EXPECT_EQ(chart.GetXMax(), 10);
    EXPECT_EQ(chart.GetYMin(), 0);
    EXPECT_EQ(chart.GetYMax(), 400);
    EXPECT_EQ(chart.m_nSeriesCount, 1);
    EXPECT_EQ(chart.GetPointCount(), 0);
    EXPECT_EQ(chart.GetLastIndex(), 0);
    EXPECT_FALSE(chart.IsReady());
    EXPECT_TRUE(chart.NeedsRebuild());
    // Slots 0 to 599 can be read before anything is allocated; the first two and the last one are
    // sampled.
    for (int s : {0, 1, 599}) EXPECT_EQ(chart.Serie(s).crColor, kRed);
}

TEST_F(ChartTest, MapPointTruncatesTowardZeroWithLargerYHigher) {
    chart.SetRange(0, 100, 0, 400);  // 0.5 x and 2 y units per pixel
    struct Case {
        double x, y;
        int px, py;
    } cases[] = {
        {0, 0, 20, 227},      {100, 400, 220, 27},     {50, 200, 120, 127},
        {10.9, 3.9, 41, 226},  // 21.8 -> 21, 1.95 -> 1
        {-1.2, -3, 18, 228},   // -2.4 -> -2, -1.5 -> -1: toward zero, not down
    };
    // The offset from the plot's corner (20, 227) is truncated, not the finished pixel. For x -1.2
    // that gives 20 - 2 = 18, where truncating the sum 17.6 would give 17.
    for (const Case& c : cases) {
        const platform::Point p = chart.MapPoint(c.x, c.y);
        EXPECT_EQ(p.x, c.px) << c.x;
        EXPECT_EQ(p.y, c.py) << c.y;
    }
}

// Converting a NaN or an out-of-range double to int is undefined in C++, so the mapping has to
// bound its offset before the cast. The limit is 2^24 pixels either way, and the extra 300 leaves
// room for the plot's corner.
TEST_F(ChartTest, DegenerateOrNonFiniteRangesMapToDefinedPixels) {
    for (auto range : {std::array<double, 4>{5, 5, 0, 0},
                       std::array<double, 4>{kNaN, 1, kNaN, 1},
                       std::array<double, 4>{0, HUGE_VAL, -HUGE_VAL, 0}}) {
        chart.SetRange(range[0], range[1], range[2], range[3]);
        // On the range 5 to 5 a plain (v - min) / (max - min) is 0 / 0 for v 5 and minus infinity
        // for v 0, so both kinds of bad quotient are covered.
        for (double v : {0.0, 5.0, kNaN, HUGE_VAL, -1e300}) {
            const platform::Point p = chart.MapPoint(v, v);
            EXPECT_LE(std::abs(p.x), (1 << 24) + 300);
            EXPECT_LE(std::abs(p.y), (1 << 24) + 300);
        }
    }
}

// --- AddPoint ---

TEST_F(ChartTest, AddPointClampsToTheRangesAndStoresAtTheTruncatedX) {
    chart.m_nSeriesCount = 1;
    // The maximum 9.5 keeps a clamped x inside the 10 slots: 20 becomes 9.5 and truncates to index
    // 9. A maximum of 10 would lead to index 10, which has no slot.
    chart.SetRange(0, 9.5, 10, 100);
    ASSERT_TRUE(chart.SetPointCount(10));
    struct Case {
        double x, y;
        int index;
        double storedX, storedY;
    } cases[] = {
        {3.7, 50, 3, 3.7, 50},    // inside
        {20, 50, 9, 9.5, 50},     // x above the maximum
        {-4, 50, 0, 0, 50},       // x below the minimum
        {5, 2, 5, 5, 10},         // y below the minimum
        {6, 1e9, 6, 6, 100},      // y above the maximum
        {7, -HUGE_VAL, 7, 7, 10}, // minus infinity is just below
    };
    for (const Case& c : cases) {
        // After the coordinates come the number of series shown, the series to store in and the
        // draw style.
        ASSERT_TRUE(chart.AddPoint(c.x, c.y, 1, 0, 0)) << c.x;
        EXPECT_EQ(chart.Serie(0).pX[c.index], c.storedX) << c.x;
        EXPECT_EQ(chart.Serie(0).pY[c.index], c.storedY) << c.x;
    }
    // This is the highest index reached, not the latest: the last call stored at 7, but the
    // clamped 20 had reached 9.
    EXPECT_EQ(chart.GetLastIndex(), 9);
}

TEST_F(ChartTest, AddPointRefusesCallsWithoutAnArraySlotAndChangesNothing) {
    struct Case {
        const char* what;
        double xMin, xMax;
        int count, seriesCount;
        double x, y;
        int shown, serie;
    } cases[] = {
        {"shown not below the point count", 0, 10, 2, 3, 0, 1, 2, 0},
        {"x at the maximum equal to the count", 0, 10, 10, 1, 10, 1, 1, 0},
        {"negative x minimum", -10, 10, 10, 1, -5, 1, 1, 0},
        {"series above the allocated ones", 0, 10, 10, 2, 1, 1, 3, 2},
        {"series beyond the slots", 0, 10, 10, 1, 1, 1, 1, 600},
        {"negative series", 0, 10, 10, 1, 1, 1, 1, -1},
        {"x without a value", 0, 10, 10, 1, kNaN, 1, 1, 0},
        {"y without a value", 0, 10, 10, 1, 1, kNaN, 1, 0},
    };
    // Being inside the range is not enough for x. With the range 0 to 10 and 10 points, x 10
    // truncates to index 10, one past the last slot, and with a minimum of -10, x -5 would give a
    // negative index.
    for (const Case& c : cases) {
        // A new chart for each case lets the checks below compare with the defaults, untouched by
        // the case before.
        CRealTimeChart fresh;
        fresh.m_nSeriesCount = c.seriesCount;
        fresh.SetRange(c.xMin, c.xMax, 0, 100);
        ASSERT_TRUE(fresh.SetPointCount(c.count));
        // Style 1 differs from the default 0, and showing 2 or 3 series would turn series 0 yellow
        // or magenta, so state written ahead of the argument checks would be noticed.
        EXPECT_FALSE(fresh.AddPoint(c.x, c.y, c.shown, c.serie, 1)) << c.what;
        EXPECT_EQ(fresh.GetLastIndex(), 0) << c.what;
        EXPECT_EQ(fresh.GetSeriesShown(), 1) << c.what;
        EXPECT_EQ(fresh.GetDrawStyle(), 0) << c.what;
        EXPECT_EQ(fresh.Serie(0).crColor, kRed) << c.what;
    }
}

TEST_F(ChartTest, AChartOfNoPointsStoresNothing) {
    chart.SetRange(-1, 10, 0, 100);
    // A new chart already counts 0 points, and asking for the current count allocates nothing, so
    // the test goes by way of 4 to reach arrays of length 0.
    ASSERT_TRUE(chart.SetPointCount(4));
    ASSERT_TRUE(chart.SetPointCount(0));  // empty arrays, ready
    // A negative nShown is below any count; x -0.5 is index 0, which the
    // empty arrays do not have.
    EXPECT_FALSE(chart.AddPoint(-0.5, 1, -1, 0, 0));
    EXPECT_EQ(chart.GetLastIndex(), 0);
}

// With a count of 0 the one series shown is not below it, and there are no arrays to store in
// either.
TEST_F(ChartTest, AddPointBeforeSetPointCountIsRefused) {
    EXPECT_FALSE(chart.AddPoint(0, 1, 1, 0, 0));
    EXPECT_EQ(chart.GetLastIndex(), 0);
}

// Counting back from the last series shown, the colours are red, yellow and magenta. Slots after
// it stay red from the start, as series 2 does when two are shown.
TEST_F(ChartTest, SeriesAreRecolouredByTheNumberShownWithTheLiveOneRed) {
    struct Case {
        int shown;
        Color colours[3];
    } cases[] = {
        {1, {kRed, kRed, kRed}},
        {2, {kYellow, kRed, kRed}},
        {3, {kMagenta, kYellow, kRed}},
    };
    for (const Case& c : cases) {
        CRealTimeChart fresh;
        fresh.m_nSeriesCount = 3;
        fresh.SetRange(0, 10, 0, 100);
        ASSERT_TRUE(fresh.SetPointCount(10));
        ASSERT_TRUE(fresh.AddPoint(1, 1, c.shown, 0, 0));
        EXPECT_EQ(fresh.GetSeriesShown(), c.shown);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(fresh.Serie(s).crColor, c.colours[s]) << c.shown;
    }
    // Other counts leave the colours as they were.
    chart.m_nSeriesCount = 3;
    chart.SetRange(0, 10, 0, 100);
    ASSERT_TRUE(chart.SetPointCount(10));
    ASSERT_TRUE(chart.AddPoint(1, 1, 3, 0, 0));
    // The number shown is checked against the 10 points, not against the three allocated series,
    // so 4 is accepted and remembered.
    ASSERT_TRUE(chart.AddPoint(1, 1, 4, 0, 0));
    EXPECT_EQ(chart.Serie(0).crColor, kMagenta);
    EXPECT_EQ(chart.GetSeriesShown(), 4);
}

// --- SetPointCount ---

TEST_F(ChartTest, SetPointCountWithTheCurrentCountKeepsTheArrays) {
    chart.m_nSeriesCount = 2;
    chart.SetRange(0, 10, 0, 100);
    ASSERT_TRUE(chart.SetPointCount(10));
    ASSERT_TRUE(chart.AddPoint(4, 42, 2, 1, 0));
    // Kept only for comparing addresses, which tells the same array from an equal copy. It is
    // stale once the count of 12 brings new arrays.
    const double* before = chart.Serie(1).pY.data();

    chart.m_nSeriesCount = 3;  // grown, but the count is the same: nothing allocated
    EXPECT_TRUE(chart.SetPointCount(10));
    EXPECT_EQ(chart.Serie(1).pY.data(), before);
    EXPECT_EQ(chart.Serie(1).pY[4], 42);
    EXPECT_FALSE(chart.Serie(2).bAllocated);
    EXPECT_FALSE(chart.AddPoint(4, 1, 3, 2, 0));  // series 2 has no arrays

    ASSERT_TRUE(chart.SetPointCount(12));  // a new count: fresh zeros for all three
    for (int s = 0; s < 3; ++s) {
        EXPECT_TRUE(chart.Serie(s).bAllocated);
        EXPECT_THAT(chart.Serie(s).pY, ::testing::Each(0.0));
        EXPECT_EQ(chart.Serie(s).pY.size(), 12u);
    }
    // The same call was refused above; the new count gave series 2 its arrays.
    EXPECT_TRUE(chart.AddPoint(4, 1, 3, 2, 0));
}

TEST_F(ChartTest, FailedAllocationTellsTheOperatorAndKeepsTheOldArrays) {
    chart.SetRange(0, 10, 0, 100);
    ASSERT_TRUE(chart.SetPointCount(10));
    ASSERT_TRUE(chart.AddPoint(3, 7, 1, 0, 0));

    // A count of -5 cannot be allocated. The message box goes through the host the chart is
    // attached to, and the old count stays together with its arrays, so x 9 still finds its slot
    // afterwards.
    EXPECT_FALSE(chart.SetPointCount(-5));
    EXPECT_THAT(host.messageTexts(), ::testing::ElementsAre("Can not allocate serie"));
    EXPECT_EQ(host.messages()[0].flags, platform::kMbOk);
    EXPECT_EQ(chart.GetPointCount(), 10);
    EXPECT_EQ(chart.Serie(0).pY.size(), 10u);
    EXPECT_EQ(chart.Serie(0).pY[3], 7);
    EXPECT_TRUE(chart.AddPoint(9, 1, 1, 0, 0));
}

TEST_F(ChartTest, SeriesCountOutsideTheSlotsIsClampedWhenAllocating) {
    // Cut to the 600 slots there are, so the last one, 599, gets its arrays too.
    chart.m_nSeriesCount = 100000;
    ASSERT_TRUE(chart.SetPointCount(2));
    EXPECT_TRUE(chart.Serie(599).bAllocated);
    chart.m_nSeriesCount = -3;
    ASSERT_TRUE(chart.SetPointCount(3));
    EXPECT_EQ(chart.Serie(0).pY.size(), 2u);  // none reallocated, none usable
    // The array left in slot 0 has 2 values while the count is now 3, so it must not pass for a
    // current one.
    EXPECT_FALSE(chart.AddPoint(0, 1, 1, 0, 0));
}

// --- ClearData and repaint requests ---

TEST_F(ChartTest, ClearDataZeroesSeriesZeroOnlyPaintsOnceAndAsksForARebuild) {
    configure(10);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(chart.AddPoint(i, 5, 2, 0, 0));
        ASSERT_TRUE(chart.AddPoint(i, 9, 2, 1, 0));
    }
    RecordingCanvas screen;
    chart.paint(screen);  // the background is built now
    // Starting from a chart that needs no rebuild, the flag found set at the end can only come
    // from ClearData.
    ASSERT_FALSE(chart.NeedsRebuild());

    chart.ClearData();
    EXPECT_THAT(chart.Serie(0).pY, ::testing::Each(0.0));
    EXPECT_THAT(chart.Serie(1).pY, ::testing::Each(9.0));
    EXPECT_EQ(site().directPaints, 1);
    EXPECT_EQ(site().erasingInvalidations, 1);
    EXPECT_EQ(site().plainInvalidations, 0);
    // The direct paint ran over the cached layers; the rebuild comes with
    // the next paint request.
    EXPECT_TRUE(chart.NeedsRebuild());
}

// A plain refresh leaves the cached background in use, so nothing needs erasing; a rebuild
// replaces it and asks for an erase.
TEST_F(ChartTest, RefreshChartErasesOnlyWhenRebuilding) {
    configure(10);
    chart.RefreshChart(false);
    EXPECT_EQ(site().plainInvalidations, 1);
    EXPECT_EQ(site().erasingInvalidations, 0);
    chart.RefreshChart(true);
    EXPECT_EQ(site().erasingInvalidations, 1);
}

TEST_F(ChartTest, AxisPositionTakesOnlyZeroToTwo) {
    chart.SetAxisPosition(2);
    // A bad position is ignored, not clamped: -1 leaves the 2 in force, where a clamp would have
    // made it 0.
    for (int bad : {3, -1, 1 << 30}) {
        chart.SetAxisPosition(bad);
        EXPECT_EQ(chart.GetAxisPosition(), 2) << bad;
    }
    chart.SetAxisPosition(0);
    EXPECT_EQ(chart.GetAxisPosition(), 0);
}

// --- painting ---

TEST_F(ChartTest, NothingIsDrawnBeforeTheFirstPointOrWithOnePoint) {
    charttest::TrackingCanvas screen;
    configure(10);
    // The arrays already hold ten zeros here, so it is the lack of a stored point that keeps the
    // canvas bare and even the buffers unmade.
    chart.paint(screen);
    EXPECT_TRUE(screen.ops().empty());
    EXPECT_EQ(screen.bufferCount(), 0);

    CRealTimeChart single;
    // Another control id, so the fixture's chart keeps its own control.
    host.attachCustomControl(1000, &single);
    single.SetRange(0, 1, 0, 100);
    ASSERT_TRUE(single.SetPointCount(1));
    EXPECT_FALSE(single.AddPoint(0, 1, 1, 0, 0));  // nShown 1 is not below 1 point
    single.paint(screen);
    EXPECT_TRUE(screen.ops().empty());
}

TEST_F(ChartTest, PaintCopiesTheCachedBackgroundThenSeriesToTheWindowOrigin) {
    configure(10);
    ASSERT_TRUE(chart.AddPoint(2, 50, 1, 0, 0));
    charttest::TrackingCanvas screen;

    chart.paint(screen);
    // Buffer 0: the persistent background; buffer 1: this paint's frame.
    ASSERT_EQ(screen.bufferCount(), 2);
    // Both buffers have the frame's size, 230 - 2 by 252 - 2, not the 232 x 254 of the client
    // area.
    EXPECT_EQ(screen.bufferSize(0), (platform::Size{228, 250}));
    EXPECT_EQ(screen.bufferSize(1), (platform::Size{228, 250}));
    ASSERT_EQ(screen.buffer(1).blits().size(), 1u);
    EXPECT_EQ(screen.buffer(1).blits()[0].source, 0);
    EXPECT_EQ(screen.buffer(1).blits()[0].destination, (Rect{0, 0, 228, 250}));
    ASSERT_EQ(screen.blits().size(), 1u);
    EXPECT_EQ(screen.blits()[0].source, 1);
    EXPECT_EQ(screen.blits()[0].destination, (Rect{0, 0, 228, 250}));
    // The background layers: the plot colour over the frame first.
    const auto& background = screen.buffer(0).ops();
    ASSERT_FALSE(background.empty());
    // The layers are drawn in window coordinates, so the first fill starts at (2, 2) although the
    // buffer is copied to (0, 0).
    EXPECT_EQ(background[0].kind, DrawOp::FillRect);
    EXPECT_EQ(background[0].rect, (Rect{2, 2, 230, 252}));
    EXPECT_EQ(background[0].fillColor, rgb(0, 128, 64));
    // The series went into the frame buffer, not the cached one.
    EXPECT_FALSE(screen.buffer(1).opsOf(DrawOp::Ellipse).empty());
    EXPECT_TRUE(screen.buffer(0).opsOf(DrawOp::Ellipse).empty());

    // A plain refresh reuses the background as it is.
    const std::size_t backgroundOps = background.size();
    chart.RefreshChart(false);
    chart.paint(screen);
    // One more buffer, not two: each paint makes a new frame buffer, while buffer 0 goes on
    // serving as the background.
    EXPECT_EQ(screen.bufferCount(), 3);
    EXPECT_EQ(screen.buffer(0).ops().size(), backgroundOps);
    EXPECT_EQ(screen.buffer(2).blits()[0].source, 0);

    // A new range renders the layers again into the same buffer.
    chart.SetRange(0, 10, 0, 50);
    chart.paint(screen);
    EXPECT_EQ(screen.bufferCount(), 4);
    // The recording adds up both renderings, so twice the operations means the same set of layers
    // was drawn exactly once more.
    EXPECT_EQ(screen.buffer(0).ops().size(), 2 * backgroundOps);
}

TEST_F(ChartTest, UpdateLayoutTakesTheNewSizeAndRemakesTheBackground) {
    configure(10);
    ASSERT_TRUE(chart.AddPoint(2, 50, 1, 0, 0));
    charttest::TrackingCanvas screen;
    chart.paint(screen);

    // Writing the size alone does not move the layout; the chart reads it in UpdateLayout.
    site().size = {432, 154};
    chart.UpdateLayout();
    EXPECT_EQ(chart.FrameRect(), (Rect{2, 2, 430, 152}));
    EXPECT_EQ(chart.PlotRect(), (Rect{20, 27, 420, 127}));
    EXPECT_EQ(site().erasingInvalidations, 1);
    EXPECT_EQ(chart.MapPoint(0, 100), (platform::Point{20, 27}));
    EXPECT_EQ(chart.MapPoint(10, 0), (platform::Point{420, 127}));  // the far end: right edge

    chart.paint(screen);
    // Buffers 0 and 1 come from the first paint, 2 is the background in the new size and 3 is the
    // frame that copies it.
    ASSERT_EQ(screen.bufferCount(), 4);
    EXPECT_EQ(screen.bufferSize(2), (platform::Size{428, 150}));  // new background
    EXPECT_EQ(screen.buffer(3).blits()[0].source, 2);

    // A window reports no negative or absurd size; the layout keeps to sane ones.
    site().size = {-5, 1 << 30};
    chart.UpdateLayout();
    // The width -5 becomes 0 and the height 2^30 is cut to 65536.
    EXPECT_EQ(chart.ClientRect(), (Rect{0, 0, 0, 1 << 16}));
}

TEST_F(ChartTest, GridAndLabelsForTheScopesWindowOfReceivers) {
    // 25 receivers from 145: x 0..25 (8 pixels a unit), 50 x divisions, 4 y divisions.
    configure(25, 144);
    RecordingCanvas dc;
    chart.DrawGrid(dc);

    // Pen width is what tells the lines apart: 0 for minor ones, 2 for major ones.
    auto minorVertical = dc.where([](const DrawOp& op) { return isVertical(op) && op.pen.width == 0; });
    auto majorVertical = dc.where([](const DrawOp& op) { return isVertical(op) && op.pen.width == 2; });
    auto minorHorizontal =
        dc.where([](const DrawOp& op) { return isHorizontal(op) && op.pen.width == 0; });
    auto majorHorizontal =
        dc.where([](const DrawOp& op) { return isHorizontal(op) && op.pen.width == 2; });

    // A minor line on every integer x, a major one on every fifth.
    ASSERT_EQ(minorVertical.size(), 26u);
    // The 50 divisions make ticks half a unit or 4 pixels apart, and only the even ones get a
    // minor line, hence 26 lines at steps of 8 pixels.
    for (int k = 0; k <= 25; ++k) {
        EXPECT_EQ(minorVertical[k].rect, (Rect{20 + 8 * k, 227, 20 + 8 * k, 27})) << k;
        EXPECT_EQ(minorVertical[k].pen.color, kGreen);
    }
    // A major line comes on top of the count of minor ones, not in place of them: positions 20, 60
    // and so on to 220 appear in both lists.
    ASSERT_EQ(majorVertical.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(majorVertical[k].rect.left, 20 + 40 * k);
    // Five minor horizontal lines, one major one at the bottom.
    ASSERT_EQ(minorHorizontal.size(), 5u);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(minorHorizontal[k].rect, (Rect{20, 227 - 50 * k, 220, 227 - 50 * k}));
    ASSERT_EQ(majorHorizontal.size(), 1u);
    EXPECT_EQ(majorHorizontal[0].rect.top, 227);

    RecordingCanvas labels;
    // The tick at x 25 would read 170, one past the last receiver, 169.
    chart.DrawAxisLabels(labels);
    // One every 5 units, none at the last tick.
    EXPECT_THAT(labels.texts(), ::testing::ElementsAre("145", "150", "155", "160", "165"));
    const auto texts = labels.opsOf(DrawOp::Text);
    // For right-aligned text the recorded left is the anchor at its right edge. 9 / 2 is an
    // integer division, so the first label is anchored at 20 + 10 - 4 = 26.
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // Right edge 10 px right of the tick, less half the tick font's height
        // (9 px on the recording canvas), 5 px below the x axis.
        EXPECT_EQ(texts[k].rect.left, 20 + 40 * static_cast<int>(k) + 10 - 9 / 2);
        EXPECT_EQ(texts[k].rect.top, 227 + 5);
        EXPECT_EQ(texts[k].align, platform::TextAlign::Right);
        EXPECT_EQ(texts[k].font.face, "Times New Roman");
        EXPECT_EQ(texts[k].font.pointSize, 7);
        EXPECT_TRUE(texts[k].font.bold);
        EXPECT_FALSE(texts[k].opaqueText);
        EXPECT_EQ(texts[k].textColor, kBlack);
    }
}

TEST_F(ChartTest, TickCountsOfZeroOrBelowDrawNoGridOrLabels) {
    configure(20);
    // A count of zero would make the tick spacing a division by zero; the negative pair has to
    // take the same way out.
    for (auto ticks : {std::pair{0, 0}, std::pair{-4, -1}}) {
        chart.SetTicks(ticks.first, ticks.second);
        RecordingCanvas dc;
        chart.DrawGrid(dc);
        chart.DrawAxisLabels(dc);
        EXPECT_TRUE(dc.opsOf(DrawOp::Line).empty());
        EXPECT_TRUE(dc.texts().empty());
    }
}

// Position 0 puts the axes at the bottom and left edges, 1 moves the horizontal one to mid-height,
// and 2 centres both and draws the vertical one first. The middle of the plot is (120, 127).
TEST_F(ChartTest, AxesByPosition) {
    chart.SetRange(0, 100, 0, 400);
    struct Case {
        int position;
        Rect first, second;
    } cases[] = {
        {0, {20, 227, 220, 227}, {20, 227, 20, 27}},
        {1, {20, 127, 220, 127}, {20, 227, 20, 27}},
        {2, {120, 227, 120, 27}, {20, 127, 220, 127}},
    };
    for (const Case& c : cases) {
        chart.SetAxisPosition(c.position);
        RecordingCanvas dc;
        chart.DrawAxes(dc);
        const auto lines = dc.opsOf(DrawOp::Line);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rect, c.first) << c.position;
        EXPECT_EQ(lines[1].rect, c.second) << c.position;
        EXPECT_EQ(lines[0].pen.color, kGreen);
        EXPECT_EQ(lines[0].pen.width, 2);
    }
}

TEST_F(ChartTest, TitleIsCentredAtTheTopAndAnEmptyOneDrawsNothing) {
    RecordingCanvas none;
    chart.DrawTitle(none);
    EXPECT_TRUE(none.ops().empty());

    chart.SetTitle("Receivers");
    RecordingCanvas dc;
    chart.DrawTitle(dc);
    const auto texts = dc.opsOf(DrawOp::Text);
    // The title is centred on the frame, not on the plot: 2 + 114 - 32 = 84, where the plot's
    // middle at 120 would give 88.
    ASSERT_EQ(texts.size(), 1u);
    // 9 characters of 12 pt on the recording canvas: 64 x 16.
    EXPECT_EQ(texts[0].rect.left, 2 + 228 / 2 - 64 / 2);
    EXPECT_EQ(texts[0].rect.top, 0 + 16 / 2);
    EXPECT_EQ(texts[0].font.pointSize, 12);
    EXPECT_TRUE(texts[0].font.bold);
}

TEST_F(ChartTest, LineStyleMarkersBlackAtZeroBlueBelowTheWeakLimit) {
    configure(25, 0, 100);  // 8 x pixels per unit, 2 y pixels per unit
    chart.m_dMarkReference = 100.7;
    chart.m_nMarkPercent = 50;  // limit trunc(100.7) * 50 / 100 = 50
    // Zero is black although it is below the limit too, so that check wins. The value 1.25 is
    // already red and 1 still blue, both far under 50, so the limit is not compared with the
    // stored value as it stands.
    const double ys[] = {0, 1, 1.25, 2, 80};
    const Color expected[] = {kBlack, kBlue, kRed, kRed, kRed};
    // Style 2 draws lines with round markers, as style 0 does in other tests; 1 and -1 draw bars.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(chart.AddPoint(i, ys[i], 1, 0, 2));

    RecordingCanvas dc;
    chart.DrawSeries(dc);
    // Every draw takes all 25 points; those never stored are zeros.
    const auto lines = dc.opsOf(DrawOp::Line);
    ASSERT_EQ(lines.size(), 24u);
    for (const auto& l : lines) {
        EXPECT_EQ(l.pen.color, kRed);
        EXPECT_EQ(l.pen.width, 2);
    }
    // From y 0 to y 1 is 2 pixels up, and one unit of x is 8 pixels to the right.
    EXPECT_EQ(lines[0].rect, (Rect{20, 227, 28, 225}));
    const auto markers = dc.opsOf(DrawOp::Ellipse);
    ASSERT_EQ(markers.size(), 25u);
    // Point 24 was never stored, but its initial zero is marked black just like a stored one.
    EXPECT_EQ(markers[24].pen.color, kBlack);
    for (int i = 0; i < 5; ++i) {
        const platform::Point p = chart.MapPoint(i, ys[i]);
        EXPECT_EQ(markers[i].rect, (Rect{p.x - 5, p.y - 5, p.x + 5, p.y + 5}));
        EXPECT_EQ(markers[i].pen.color, expected[i]) << ys[i];
        EXPECT_EQ(markers[i].pen.width, 2);
        EXPECT_EQ(markers[i].brush.color, rgb(255, 255, 255));  // the buffer's default brush
    }
}

TEST_F(ChartTest, BarStyleGreyBelowFifteenBlackAtZeroAndNoBarForPointZero) {
    // The sign of the style makes no difference to the drawing.
    for (int style : {1, -1}) {
        CRealTimeChart bars;
        // Taking over the fixture's control gives this chart the same 200 x 200 plot.
        host.attachCustomControl(kChartId, &bars);
        bars.m_nSeriesCount = 1;
        bars.SetRange(0, 4, 0, 100);
        ASSERT_TRUE(bars.SetPointCount(4));
        // 14.9 and 15 lie on either side of the grey limit, which 15 itself no longer meets. The
        // 40 at point 0 shows up only as the start of the first link.
        const double ys[] = {40, 14.9, 15, 0};
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(bars.AddPoint(i, ys[i], 1, 0, style));

        RecordingCanvas dc;
        bars.DrawSeries(dc);
        // Pen width separates the two kinds of line: 1 for the links between neighbouring points,
        // 5 for the bars.
        const auto links = dc.where([](const DrawOp& op) { return op.pen.width == 1; });
        const auto barLines = dc.where([](const DrawOp& op) { return op.pen.width == 5; });
        ASSERT_EQ(links.size(), 3u) << style;
        ASSERT_EQ(barLines.size(), 3u) << style;
        EXPECT_TRUE(dc.opsOf(DrawOp::Ellipse).empty());
        // These belong to points 1 to 3, with 14.9, 15 and 0. Zero is black although it is below
        // fifteen as well.
        const Color colours[] = {kGrey, kRed, kBlack};
        for (int k = 0; k < 3; ++k) {
            const platform::Point p = bars.MapPoint(k + 1, ys[k + 1]);
            const platform::Point from = bars.MapPoint(k, ys[k]);
            EXPECT_EQ(links[k].rect, (Rect{from.x, from.y, p.x, p.y}));
            EXPECT_EQ(links[k].pen.color, kRed);
            EXPECT_EQ(barLines[k].rect, (Rect{p.x, 227, p.x, p.y}));
            EXPECT_EQ(barLines[k].pen.color, colours[k]) << ys[k + 1];
        }
        EXPECT_EQ(barLines[2].rect.top, barLines[2].rect.bottom);  // zero height at yMin 0
    }
}

TEST_F(ChartTest, OnlyTheShownSeriesAreDrawnLaterOnesOnTop) {
    configure(4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(chart.AddPoint(i, 10, 3, 0, 0));
        ASSERT_TRUE(chart.AddPoint(i, 20, 3, 1, 0));
        ASSERT_TRUE(chart.AddPoint(i, 30, 3, 2, 0));
    }
    // One call is enough, since the number shown and the colours belong to the chart and not to
    // single points. Series 2 keeps its values but is no longer drawn.
    ASSERT_TRUE(chart.AddPoint(0, 10, 2, 0, 0));  // now two shown: yellow, red
    RecordingCanvas dc;
    chart.DrawSeries(dc);
    const auto lines = dc.opsOf(DrawOp::Line);
    // Four points make three lines for each series; the yellow ones of series 0 come first, so the
    // red ones of series 1 cover them.
    ASSERT_EQ(lines.size(), 6u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(lines[k].pen.color, kYellow);
    for (int k = 3; k < 6; ++k) EXPECT_EQ(lines[k].pen.color, kRed);
    EXPECT_EQ(dc.opsOf(DrawOp::Ellipse).size(), 8u);
}

TEST_F(ChartTest, ASmallerPointCountBoundsThePaintedPoints) {
    configure(10);
    ASSERT_TRUE(chart.AddPoint(9, 10, 1, 0, 0));
    ASSERT_EQ(chart.GetLastIndex(), 9);
    // The last index of 9 now lies beyond the 4 points, so a loop bounded by it alone would read
    // past the arrays.
    ASSERT_TRUE(chart.SetPointCount(4));
    RecordingCanvas dc;
    chart.DrawSeries(dc);  // reads only the 4 points there are
    EXPECT_EQ(dc.opsOf(DrawOp::Ellipse).size(), 4u);
    charttest::TrackingCanvas screen;
    chart.paint(screen);
    // Buffer 1 is the frame of this first paint, where the series are drawn.
    EXPECT_EQ(screen.buffer(1).opsOf(DrawOp::Ellipse).size(), 4u);
}

TEST_F(ChartTest, DetachingStopsRepaintRequests) {
    configure(4);
    host.attachCustomControl(kChartId, nullptr);
    EXPECT_EQ(host.customControl(kChartId), nullptr);
    // With a control attached, these calls request repaints, paint directly or read the size, so
    // each must cope with having none. The wish for a rebuild is kept in the chart itself.
    chart.RefreshChart(true);
    chart.ClearData();
    chart.UpdateLayout();
    EXPECT_TRUE(chart.NeedsRebuild());
}

}  // namespace
