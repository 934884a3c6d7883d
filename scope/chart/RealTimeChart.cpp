#include "scope/chart/RealTimeChart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace {

constexpr char kFontFace[] = "Times New Roman";
constexpr char kAllocationFailed[] = "Can not allocate serie";

// Beyond this many divisions the grid is a solid block anyway; the cap
// keeps an absurd tick count from stalling the dialog's thread.
constexpr int kMaxDrawnTicks = 65536;

// trunc toward zero into an int, for pixel and index arithmetic. A
// degenerate range (zero width) makes the scale infinite and the quotient
// NaN or infinite; such values land far outside the window instead of
// being undefined.
int truncToInt(double v) {
    constexpr double kLimit = 1 << 24;
    if (std::isnan(v)) return 0;
    if (v > kLimit) return static_cast<int>(kLimit);
    if (v < -kLimit) return -static_cast<int>(kLimit);
    return static_cast<int>(v);
}

int drawnTicks(int ticks) { return std::min(ticks, kMaxDrawnTicks); }

const ChartSerie kNoSerie{};

}  // namespace

CRealTimeChart::CRealTimeChart() {
    if (!RegisterWindowClass())
        throw std::runtime_error(std::string("cannot register window class ") + kChartWindowClass);
    SetRange(-10, 10, 0, 400);
    m_strTitle.clear();
}

CRealTimeChart::~CRealTimeChart() = default;

bool CRealTimeChart::RegisterWindowClass() {
    return platform::registerCustomControlClass(kChartWindowClass);
}

// --- layout and scale ---

void CRealTimeChart::ReadClientRect() {
    if (!site_) return;
    const platform::Size size = site_->clientSize();
    // Window sizes are small and never negative; the layout arithmetic
    // relies on that.
    constexpr int kLargest = 1 << 16;
    m_rcClient = platform::Rect{0, 0, std::clamp(size.cx, 0, kLargest), std::clamp(size.cy, 0, kLargest)};
}

void CRealTimeChart::ComputeLayout() {
    m_rcFrame = platform::Rect{m_rcClient.left + 2, m_rcClient.top + 2, m_rcClient.right - 2,
                               m_rcClient.bottom - 2};
    m_rcPlot = platform::Rect{m_rcFrame.left + 18, m_rcFrame.top + 25, m_rcFrame.right - 10,
                              m_rcFrame.bottom - 25};
    m_dYPerPixel = (m_dYMax - m_dYMin) / (m_rcPlot.bottom - m_rcPlot.top);
    m_dXPerPixel = (m_dXMax - m_dXMin) / (m_rcPlot.right - m_rcPlot.left);
}

platform::Point CRealTimeChart::MapPoint(double x, double y) const {
    return platform::Point{m_rcPlot.left + truncToInt((x - m_dXMin) / m_dXPerPixel),
                           m_rcPlot.bottom - truncToInt((y - m_dYMin) / m_dYPerPixel)};
}

void CRealTimeChart::attached(platform::CustomControlSite* site) {
    site_ = site;
    if (!site_) return;
    ReadClientRect();
    CreateFonts();
    m_bFontsCreated = true;
    ComputeLayout();
}

void CRealTimeChart::UpdateLayout() {
    ReadClientRect();
    ComputeLayout();
    // The buffer must take the new frame size; the next paint makes it
    // again, compatible with the window it paints.
    m_dcBackground.reset();
    m_bRebuild = true;
    if (site_) site_->invalidate(true);
}

void CRealTimeChart::CreateFonts() {
    // Fonts are described by face, size and weight and made by the canvas
    // when selected (at the screen's vertical resolution); nothing to hold.
}

void CRealTimeChart::SelectTickFont(platform::Canvas& dc) const {
    if (m_bFontsCreated) dc.setFont(kFontFace, 7, false);
}
void CRealTimeChart::SelectTitleFont(platform::Canvas& dc) const {
    if (m_bFontsCreated) dc.setFont(kFontFace, 12, true);
}
void CRealTimeChart::SelectLabelFont(platform::Canvas& dc) const {
    if (m_bFontsCreated) dc.setFont(kFontFace, 7, true);
}

// --- owner's operations ---

bool CRealTimeChart::SetRange(double xMin, double xMax, double yMin, double yMax) {
    m_dXMin = xMin;
    m_dXMax = xMax;
    m_dYMin = yMin;
    m_dYMax = yMax;
    m_bRebuild = true;
    m_dYPerPixel = (m_dYMax - m_dYMin) / (m_rcPlot.bottom - m_rcPlot.top);
    m_dXPerPixel = (m_dXMax - m_dXMin) / (m_rcPlot.right - m_rcPlot.left);
    return true;
}

bool CRealTimeChart::SetPointCount(int nPoints) {
    if (nPoints != m_nPointCount) {
        // All new arrays are made before any old one is given up, so a
        // failure leaves every series as it was, matching the count that
        // stays in force: a half-done reallocation would leave arrays
        // shorter than the count that AddPoint and the paint go by.
        const int count = std::clamp(m_nSeriesCount, 0, kMaxSeries);
        std::vector<std::vector<double>> xs, ys;
        try {
            if (nPoints < 0) throw std::bad_array_new_length();
            xs.resize(static_cast<std::size_t>(count));
            ys.resize(static_cast<std::size_t>(count));
            for (int s = 0; s < count; ++s) {
                xs[s].assign(static_cast<std::size_t>(nPoints), 0.0);
                ys[s].assign(static_cast<std::size_t>(nPoints), 0.0);
            }
        } catch (const std::exception&) {
            if (site_) site_->showMessage(kAllocationFailed);
            std::printf("%s (%d points, %d series)\n", kAllocationFailed, nPoints, count);
            std::fflush(stdout);
            return false;
        }
        for (int s = 0; s < count; ++s) {
            m_Series[s].pX = std::move(xs[s]);
            m_Series[s].pY = std::move(ys[s]);
            m_Series[s].bAllocated = true;
        }
    }
    m_nPointCount = nPoints;
    m_bReady = true;
    return true;
}

void CRealTimeChart::SetAxisPosition(int nPos) {
    if (static_cast<unsigned>(nPos) <= 2u) m_nAxisPosition = nPos;
}

void CRealTimeChart::SetTicks(int nXTicks, int nYTicks) {
    m_nXTicks = nXTicks;
    m_nYTicks = nYTicks;
    m_bRebuild = true;
}

bool CRealTimeChart::SerieUsable(int s) const {
    if (s < 0 || s >= kMaxSeries) return false;
    const ChartSerie& serie = m_Series[s];
    const auto n = static_cast<std::size_t>(std::max(m_nPointCount, 0));
    return serie.bAllocated && serie.pX.size() == n && serie.pY.size() == n;
}

const ChartSerie& CRealTimeChart::Serie(int s) const {
    return (s >= 0 && s < kMaxSeries) ? m_Series[s] : kNoSerie;
}

bool CRealTimeChart::AddPoint(double x, double y, int nShown, int nSerie, int nStyle) {
    if (!m_bReady || nShown >= m_nPointCount) return false;
    // A point without a value has no slot; clamping cannot place it.
    if (std::isnan(x) || std::isnan(y)) return false;

    if (x > m_dXMax) x = m_dXMax;
    if (x < m_dXMin) x = m_dXMin;
    if (y > m_dYMax) y = m_dYMax;
    if (y < m_dYMin) y = m_dYMin;

    // The clamped x can still miss the arrays (a range wider than the point
    // count, a negative minimum), and the series may have no arrays of this
    // count: such a point is dropped as a whole.
    if (!(x > -1.0 && x < static_cast<double>(m_nPointCount))) return false;
    const int index = static_cast<int>(x);  // toward zero: -0.5 is index 0
    if (index < 0 || index >= m_nPointCount) return false;
    if (!SerieUsable(nSerie)) return false;

    m_nSeriesShown = nShown;
    // The highest series shown is always the live one, in red.
    switch (nShown) {
    case 1:
        m_Series[0].crColor = platform::rgb(255, 0, 0);
        break;
    case 2:
        m_Series[0].crColor = platform::rgb(255, 255, 0);
        m_Series[1].crColor = platform::rgb(255, 0, 0);
        break;
    case 3:
        m_Series[0].crColor = platform::rgb(255, 0, 255);
        m_Series[1].crColor = platform::rgb(255, 255, 0);
        m_Series[2].crColor = platform::rgb(255, 0, 0);
        break;
    default:
        break;
    }
    m_Series[nSerie].pX[index] = x;
    m_Series[nSerie].pY[index] = y;
    m_nLastIndex = m_nPointCount - 1;
    m_nDrawStyle = nStyle;
    return true;
}

void CRealTimeChart::ClearData() {
    if (SerieUsable(0)) std::fill(m_Series[0].pY.begin(), m_Series[0].pY.end(), 0.0);
    if (site_) site_->paintNow();
    RefreshChart(true);
}

void CRealTimeChart::RefreshChart(bool bRebuild) {
    if (bRebuild) m_bRebuild = true;
    if (site_) site_->invalidate(bRebuild);
}

void CRealTimeChart::SetTitle(const std::string& title) {
    m_strTitle = title;
    m_bRebuild = true;
}

// --- painting ---

void CRealTimeChart::paint(platform::Canvas& canvas) {
    if (m_nLastIndex == 0) return;
    if (m_bRebuild) {
        RenderBackground(canvas);
        m_bRebuild = false;
    }
    const int width = m_rcFrame.width();
    const int height = m_rcFrame.height();
    // A frame buffer like the background's, which was made compatible with
    // the window at the last rebuild: asking the window again on every
    // repaint costs a query of the display's format (on Wine, round trips
    // to its server), and copying between buffers of one kind is cheapest.
    std::unique_ptr<platform::Canvas> frame =
        m_dcBackground ? m_dcBackground->createBuffer(width, height) : canvas.createBuffer(width, height);
    if (!frame) return;
    if (m_dcBackground) frame->blit(0, 0, width, height, *m_dcBackground, 0, 0);
    DrawSeries(*frame);
    canvas.blit(0, 0, width, height, *frame, 0, 0);
}

void CRealTimeChart::RenderBackground(platform::Canvas& reference) {
    if (m_nLastIndex == 0) return;
    if (!m_dcBackground) m_dcBackground = reference.createBuffer(m_rcFrame.width(), m_rcFrame.height());
    if (!m_dcBackground) return;
    platform::Canvas& dc = *m_dcBackground;
    DrawBackground(dc);
    DrawAxes(dc);
    DrawGrid(dc);
    DrawAxisLabels(dc);
    DrawTitle(dc);
}

void CRealTimeChart::DrawBackground(platform::Canvas& dc) { dc.fillRect(m_rcFrame, m_crBackground); }

void CRealTimeChart::DrawAxes(platform::Canvas& dc) {
    const double yMid = (m_dYMax + m_dYMin) * 0.5;
    const double xMid = (m_dXMin + m_dXMax) * 0.5;
    auto segment = [&](double x1, double y1, double x2, double y2) {
        const platform::Point a = MapPoint(x1, y1);
        const platform::Point b = MapPoint(x2, y2);
        dc.line(a.x, a.y, b.x, b.y);
    };
    switch (m_nAxisPosition) {
    case 0:
        dc.setPen(m_crAxis, 2);
        segment(m_dXMin, m_dYMin, m_dXMax, m_dYMin);
        segment(m_dXMin, m_dYMin, m_dXMin, m_dYMax);
        break;
    case 1:
        dc.setPen(m_crAxis, 2);
        segment(m_dXMin, yMid, m_dXMax, yMid);
        segment(m_dXMin, m_dYMin, m_dXMin, m_dYMax);
        break;
    case 2:
        dc.setPen(m_crAxis, 2);
        segment(xMid, m_dYMin, xMid, m_dYMax);
        segment(m_dXMin, yMid, m_dXMax, yMid);
        break;
    default:
        break;
    }
}

void CRealTimeChart::DrawGrid(platform::Canvas& dc) {
    // A tick count of zero or below divides nothing: that direction gets no lines.
    const int xTicks = drawnTicks(m_nXTicks);
    const int yTicks = drawnTicks(m_nYTicks);
    const double xStep = xTicks > 0 ? (m_dXMax - m_dXMin) / xTicks : 0.0;
    const double yStep = yTicks > 0 ? (m_dYMax - m_dYMin) / yTicks : 0.0;
    auto vertical = [&](int i) {
        const double x = m_dXMin + i * xStep;
        const platform::Point a = MapPoint(x, m_dYMin);
        const platform::Point b = MapPoint(x, m_dYMax);
        dc.line(a.x, a.y, b.x, b.y);
    };
    auto horizontal = [&](int i) {
        const double y = m_dYMin + i * yStep;
        const platform::Point a = MapPoint(m_dXMin, y);
        const platform::Point b = MapPoint(m_dXMax, y);
        dc.line(a.x, a.y, b.x, b.y);
    };

    dc.setPen(m_crGrid, 0);  // width 0: one pixel
    if (xTicks > 0)
        for (int i = 0; i <= xTicks; i += 2) vertical(i);
    if (yTicks > 0)
        for (int i = 0; i <= yTicks; ++i) horizontal(i);
    dc.setPen(m_crMajorGrid, 2);
    if (xTicks > 0)
        for (int i = 0; i <= xTicks; i += 10) vertical(i);
    if (yTicks > 0)
        for (int i = 0; i <= yTicks; i += 5) horizontal(i);
}

void CRealTimeChart::DrawAxisLabels(platform::Canvas& dc) {
    const int xTicks = drawnTicks(m_nXTicks);
    if (xTicks <= 0) return;
    const double xStep = (m_dXMax - m_dXMin) / xTicks;
    dc.setTextBackground(platform::rgb(255, 255, 255), false);
    dc.setTextColor(platform::rgb(0, 0, 0));
    for (int i = 0; i < xTicks; i += 10) {
        const double x = m_dXMin + i * xStep;
        const platform::Point p = MapPoint(x, m_dYMin);
        // Wide arithmetic: an offset near the int limit must not overflow.
        const long long number =
            static_cast<long long>(m_nLabelOffset) + truncToInt(x) + 1;
        char label[32];
        std::snprintf(label, sizeof label, "%lld", number);
        SelectTickFont(dc);
        const int h = dc.textExtent(label).cy;
        SelectLabelFont(dc);
        dc.text(p.x + 10 - h / 2, p.y + 5, label, platform::TextAlign::Right);
    }
}

void CRealTimeChart::DrawTitle(platform::Canvas& dc) {
    if (m_strTitle.empty()) return;
    SelectTitleFont(dc);
    dc.setTextBackground(platform::rgb(255, 255, 255), false);
    const platform::Size extent = dc.textExtent(m_strTitle);
    const int x = m_rcFrame.left + m_rcFrame.width() / 2 - extent.cx / 2;
    const int y = m_rcClient.top + extent.cy / 2;
    dc.text(x, y, m_strTitle, platform::TextAlign::Left);
}

void CRealTimeChart::DrawSeries(platform::Canvas& dc) {
    if (m_nPointCount <= 0) return;
    const int shown = std::clamp(m_nSeriesShown, 0, kMaxSeries);
    // The last index was set for the count of its time; a later, smaller
    // count must not let the paint run past the arrays.
    const int last = std::min(m_nLastIndex, m_nPointCount - 1);
    if (last < 0) return;
    const bool bars = (m_nDrawStyle % 2) != 0;

    // Weak-marker bound in whole units, as the operator's percentages are.
    const double reference = std::clamp(std::trunc(std::isnan(m_dMarkReference) ? 0.0 : m_dMarkReference),
                                        -2147483648.0, 2147483647.0);
    const long long limit = static_cast<long long>(reference) * m_nMarkPercent / 100;

    std::vector<platform::Point> points(static_cast<std::size_t>(last) + 1);
    constexpr platform::Color kBlack = platform::rgb(0, 0, 0);
    constexpr platform::Color kWeak = platform::rgb(0, 0, 255);
    constexpr platform::Color kLow = platform::rgb(153, 153, 153);

    for (int s = 0; s < shown; ++s) {
        if (!SerieUsable(s)) continue;
        const ChartSerie& serie = m_Series[s];
        for (int i = 0; i <= last; ++i) points[i] = MapPoint(serie.pX[i], serie.pY[i]);

        if (!bars) {
            dc.setPen(serie.crColor, 2);
            for (int i = 1; i <= last; ++i)
                dc.line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
            // Pens change only where a marker's colour differs from the one
            // before; the picture is the same as switching back each time.
            enum { Colour, Zero, Weak } pen = Colour;
            for (int i = 0; i <= last; ++i) {
                const double v = serie.pY[i] * 40;
                auto want = Colour;
                if (v == 0)
                    want = Zero;
                else if (v > 0 && v < static_cast<double>(limit))
                    want = Weak;
                if (want != pen) {
                    dc.setPen(want == Zero ? kBlack : want == Weak ? kWeak : serie.crColor, 2);
                    pen = want;
                }
                const platform::Point p = points[i];
                dc.ellipse(platform::Rect{p.x - 5, p.y - 5, p.x + 5, p.y + 5});
            }
            if (pen != Colour) dc.setPen(serie.crColor, 2);
        } else {
            platform::Point current = points[0];
            for (int i = 1; i <= last; ++i) {
                const platform::Point p = points[i];
                dc.setPen(serie.crColor, 1);
                dc.line(current.x, current.y, p.x, p.y);
                const double y = serie.pY[i];
                if (y == 0)
                    dc.setPen(kBlack, 5);
                else if (y > 0 && y < 15)
                    dc.setPen(kLow, 5);
                else
                    dc.setPen(serie.crColor, 5);
                dc.line(p.x, m_rcPlot.bottom, p.x, p.y);
                current = p;
            }
        }
    }
}
