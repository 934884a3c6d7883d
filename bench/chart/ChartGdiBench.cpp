// Repaint rate of the scope's chart drawn with GDI: a chart window of the
// scope's size, three series of 1024 points, repainted synchronously over
// and over (cached background copied into a fresh frame buffer, the series
// drawn there, the frame copied to the window), as a steady dump stream
// asks of it. Beside it, in the same run and the same way, the floor: a
// window of the chart's size whose repaint is one copy of a chart-sized
// bitmap, the least any repaint can cost; each style's cost is printed as
// a multiple of it.
//
//   chart_gdi_bench [seconds per style]     prints repaints per second
//   chart_gdi_bench --check                 checks the window class, what a
//                                           paint put on the screen, and that
//                                           the canvas's buffers draw GDI's
//                                           own pixels; exit 0/1
//   chart_gdi_bench --profile               CPU time of each step of an
//                                           off-screen repaint

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win32/CustomControlWindow.h"
#include "platform/win32/DibCanvas.h"
#include "platform/win32/GdiCanvas.h"
#include "scope/chart/RealTimeChart.h"

namespace {

constexpr int kPoints = 1024;
constexpr int kSeries = 3;
// The scope's chart is 501 x 85 dialog units: about this many pixels.
constexpr int kChartWidth = 752;
constexpr int kChartHeight = 138;

void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

double now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Receiver-like levels: a slow wave with the odd dead and weak cell.
double level(int serie, int i, int frame) {
    if ((i + serie) % 97 == 0) return 0;
    if ((i + frame) % 53 == 0) return 1;
    return 50 + 40 * std::sin((i + 7 * serie + frame) * 0.05);
}

void fill(CRealTimeChart& chart, int style, int frame) {
    for (int s = 0; s < kSeries; ++s)
        for (int i = 0; i < kPoints; ++i) chart.AddPoint(i, level(s, i, frame), kSeries, s, style);
}

struct Windows {
    HWND top = nullptr;
    HWND chart = nullptr;
    HWND floor = nullptr;  // same size, below the chart
};

Windows makeWindows() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = "ChartBenchHost";
    RegisterClassA(&wc);
    Windows w;
    w.top = CreateWindowExA(0, "ChartBenchHost", "Chart bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            0, 0, kChartWidth + 60, kChartHeight + 80, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    w.chart = CreateWindowExA(0, kChartWindowClass, "", WS_CHILD | WS_VISIBLE, 10, 10, kChartWidth,
                              kChartHeight, w.top, reinterpret_cast<HMENU>(static_cast<INT_PTR>(1001)),
                              GetModuleHandleA(nullptr), nullptr);
    w.floor = CreateWindowExA(0, kChartWindowClass, "", WS_CHILD | WS_VISIBLE, 10, 20 + kChartHeight,
                              kChartWidth, kChartHeight, w.top,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(1002)),
                              GetModuleHandleA(nullptr), nullptr);
    return w;
}

// The floor: a control whose repaint is one copy of a chart-sized bitmap
// (compatible with the window, made once) to the window, through the same
// paint path as the chart's.
class FloorControl : public platform::CustomControl {
public:
    void attached(platform::CustomControlSite*) override {}
    void paint(platform::Canvas& canvas) override {
        auto& window = static_cast<platform::win32::GdiCanvas&>(canvas);
        if (!bitmap_) {
            bitmap_ = std::make_unique<platform::win32::GdiBufferCanvas>(window.dc(), kChartWidth - 4,
                                                                         kChartHeight - 4);
            bitmap_->fillRect(platform::Rect{0, 0, kChartWidth, kChartHeight}, platform::rgb(0, 128, 64));
        }
        canvas.blit(0, 0, kChartWidth - 4, kChartHeight - 4, *bitmap_, 0, 0);
    }

private:
    std::unique_ptr<platform::win32::GdiBufferCanvas> bitmap_;
};

// A chart laid out for a client area of a given size, without a window.
class FixedSite : public platform::CustomControlSite {
public:
    explicit FixedSite(platform::Size size) : size_(size) {}
    platform::Size clientSize() const override { return size_; }
    void invalidate(bool) override {}
    void paintNow() override {}
    void showMessage(const std::string&) override {}

private:
    platform::Size size_;
};

// The way buffers were drawn before DIB sections: compatible bitmaps that
// GDI alone draws on. The reference for the pixels of the canvas's buffers.
class DirectGdiTarget : public platform::win32::GdiBufferCanvas {
public:
    DirectGdiTarget(HDC compatibleWith, int width, int height)
        : GdiBufferCanvas(compatibleWith, width, height) {}
    std::unique_ptr<platform::Canvas> createBuffer(int width, int height) override {
        return std::make_unique<DirectGdiTarget>(dc(), width, height);
    }
};

std::vector<COLORREF> pixelsOf(HDC dc, int width, int height) {
    std::vector<COLORREF> out;
    out.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(GetPixel(dc, x, y));
    return out;
}

// Every kind of canvas call on a DIB buffer and on a plain GDI buffer, in
// the same order, pixel for pixel: the shapes the DIB buffer paints itself
// (lines of every pen, ellipses filled and hollow, with and without an
// outline, cut by the edges or far outside), what it leaves to GDI (text,
// rectangles, the DC's own pen) in between, so that the order of the two
// kinds of drawing shows, and copies within and between buffers, clipped.
bool dibCanvasDrawsGdisPixels() {
    constexpr int kW = 160, kH = 100;
    HDC screen = GetDC(nullptr);
    auto dib = platform::win32::DibCanvas::create(kW, kH);
    auto dibSource = platform::win32::DibCanvas::create(40, 30);
    DirectGdiTarget direct(screen, kW, kH);
    DirectGdiTarget directSource(screen, 40, 30);
    ReleaseDC(nullptr, screen);
    if (!dib || !dibSource) {
        std::printf("  no DIB section\n");
        return false;
    }
    using platform::Rect;
    using platform::rgb;
    auto both = [&](const std::function<void(platform::Canvas&, platform::Canvas&)>& draw) {
        draw(*dib, *dibSource);
        draw(direct, directSource);
    };
    both([](platform::Canvas& c, platform::Canvas& src) {
        c.fillRect(Rect{0, 0, kW, kH}, rgb(0, 128, 64));
        c.fillRect(Rect{-20, 90, 30, 140}, rgb(10, 20, 30));  // cut by the edges
        c.fillRect(Rect{50, 50, 40, 60}, rgb(255, 0, 0));     // the wrong way round
        src.fillRect(Rect{0, 0, 40, 30}, rgb(200, 200, 0));
        src.setPen(rgb(0, 0, 255), 2);
        src.line(0, 0, 39, 29);
    });
    both([](platform::Canvas& c, platform::Canvas&) {
        c.line(3, 3, 50, 9);  // the DC's own pen, before any setPen: GDI's
        const int widths[] = {0, 1, 2, 3, 5};
        int k = 0;
        for (int w : widths) {
            c.setPen(rgb(255, 40 * k, 0), w);
            c.line(10 + 20 * k, 20, 14 + 20 * k, 60);   // steep
            c.line(10 + 20 * k, 70, 29 + 20 * k, 66);   // shallow, right to left below
            c.line(29 + 20 * k, 75, 10 + 20 * k, 80);
            c.line(12 + 20 * k, 90, 12 + 20 * k, 90);   // no length
            c.line(-5, 10 + 3 * k, 170, 12 + 3 * k);    // across and beyond both edges
            ++k;
        }
        c.setPen(rgb(0, 255, 255), -3);   // a width GDI makes sense of, not the shapes
        c.line(100, 5, 140, 30);
        c.ellipse(Rect{120, 10, 130, 20});
        c.line(5000, 5000, 5100, 5200);   // far outside
        c.line(-9000, 50, 9000, 52);      // longer than any shape learnt
    });
    both([](platform::Canvas& c, platform::Canvas&) {
        c.setTextBackground(rgb(255, 255, 255), false);
        c.setTextColor(rgb(0, 0, 0));
        c.setFont("Times New Roman", 9, true);
        c.text(80, 30, "123", platform::TextAlign::Center);
        c.setPen(rgb(255, 0, 255), 2);
        c.ellipse(Rect{75, 28, 85, 38});                  // over the text, default white brush
        c.setBrush(rgb(0, 200, 200));
        c.ellipse(Rect{100, 40, 117, 52});
        c.setNullBrush();
        c.ellipse(Rect{110, 45, 130, 70});
        c.setStockBrush(platform::StockBrush::LightGray);
        c.ellipse(Rect{150, -4, 166, 8});                 // cut by two edges
        c.setNullPen();
        c.ellipse(Rect{130, 75, 145, 95});                // fill only
        c.ellipse(Rect{140, 80, 130, 90});                // the wrong way round: GDI's call
        c.setPen(rgb(0, 0, 0), 1);
        c.rectangle(Rect{60, 80, 90, 95});
        c.setPen(rgb(255, 255, 0), 2);
        c.line(55, 78, 95, 97);                           // over the rectangle
    });
    both([](platform::Canvas& c, platform::Canvas& src) {
        c.blit(-10, -5, 40, 30, src, 0, 0);      // cut at the target's corner
        c.blit(140, 85, 40, 30, src, 5, 5);      // and at the other, and the source's
        c.blit(20, 40, 30, 20, c, 10, 30);       // within the canvas, overlapping downwards
        c.blit(22, 10, 30, 20, c, 20, 14);       // and upwards
    });
    GdiFlush();
    const auto a = pixelsOf(dib->dc(), kW, kH);
    const auto b = pixelsOf(direct.dc(), kW, kH);
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (++differing <= 8)
            std::printf("  (%zu, %zu): %06lx, plain GDI %06lx\n", i % kW, i / kW,
                        static_cast<unsigned long>(a[i]), static_cast<unsigned long>(b[i]));
    }
    std::printf("  canvas calls on a DIB buffer: %d of %zu pixels differ from plain GDI\n", differing,
                a.size());
    return differing == 0;
}

// A buffer whose section comes back from the pool still holds the last
// user's pixels: whatever is done first, what shows is what a fresh, black
// buffer would show. Each case draws on a pooled buffer and on a plain GDI
// buffer painted black, and both are read through a copy to a third.
bool pooledBuffersStartBlack() {
    constexpr int kW = 90, kH = 60;
    using platform::Rect;
    using platform::rgb;
    struct Case {
        const char* what;
        std::function<void(platform::Canvas&, platform::Canvas&)> first;  // (buffer, source)
    } cases[] = {
        {"nothing drawn, read by GDI", [](platform::Canvas&, platform::Canvas&) {}},
        {"a copy over all of it", [](platform::Canvas& c, platform::Canvas& src) { c.blit(0, 0, kW, kH, src, 0, 0); }},
        {"a copy over part of it", [](platform::Canvas& c, platform::Canvas& src) { c.blit(0, 0, kW - 7, kH, src, 0, 0); }},
        {"a copy off the corner", [](platform::Canvas& c, platform::Canvas& src) { c.blit(5, 5, kW, kH, src, 0, 0); }},
        {"a line of its own", [](platform::Canvas& c, platform::Canvas&) {
             c.setPen(rgb(255, 0, 0), 2);
             c.line(3, 3, 60, 40);
         }},
        {"GDI's text", [](platform::Canvas& c, platform::Canvas&) {
             c.setTextBackground(rgb(255, 255, 255), false);
             c.setTextColor(rgb(255, 255, 0));
             c.text(10, 10, "123", platform::TextAlign::Left);
         }},
        {"a copy within itself", [](platform::Canvas& c, platform::Canvas&) { c.blit(0, 0, kW, kH, c, 0, 0); }},
    };
    HDC screen = GetDC(nullptr);
    int failures = 0;
    for (const Case& c : cases) {
        {
            // The last user: leaves white pixels in the section it gives back.
            auto previous = platform::win32::DibCanvas::create(kW, kH);
            if (previous) previous->fillRect(Rect{0, 0, kW, kH}, rgb(255, 255, 255));
        }
        auto source = platform::win32::DibCanvas::create(kW, kH);
        DirectGdiTarget directSource(screen, kW, kH);
        for (platform::Canvas* src : {static_cast<platform::Canvas*>(source.get()),
                                      static_cast<platform::Canvas*>(&directSource)}) {
            src->fillRect(Rect{0, 0, kW, kH}, rgb(0, 0, 200));
            src->fillRect(Rect{20, 20, 40, 30}, rgb(0, 200, 0));
        }
        auto pooled = platform::win32::DibCanvas::create(kW, kH);
        DirectGdiTarget direct(screen, kW, kH);
        direct.fillRect(Rect{0, 0, kW, kH}, rgb(0, 0, 0));
        if (!pooled || !source) {
            std::printf("  no DIB section\n");
            ++failures;
            continue;
        }
        c.first(*pooled, *source);
        c.first(direct, directSource);
        DirectGdiTarget readA(screen, kW, kH), readB(screen, kW, kH);
        readA.blit(0, 0, kW, kH, *pooled, 0, 0);
        readB.blit(0, 0, kW, kH, direct, 0, 0);
        GdiFlush();
        const auto a = pixelsOf(readA.dc(), kW, kH);
        const auto b = pixelsOf(readB.dc(), kW, kH);
        int differing = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) ++differing;
        std::printf("  pooled buffer, %s: %d of %zu pixels differ from a black one\n", c.what,
                    differing, a.size());
        if (differing != 0) ++failures;
    }
    ReleaseDC(nullptr, screen);
    return failures == 0;
}

// Charts painted through the canvas's DIB buffers and through plain GDI
// buffers, pixel for pixel: lines with markers and bars, over many points
// (segments and bars of every slope), over few (long segments), tall and
// small windows, markers and bars cut by the frame's edges, weak, dead and
// low levels, three series on top of each other.
bool dibBuffersDrawGdisPixels() {
    struct Case {
        const char* what;
        int width, height, points, series;
        double yMax;
    } cases[] = {
        {"scope size, 1024 points", kChartWidth, kChartHeight, 1024, 3, 100},
        {"scope size, 150 points", kChartWidth, kChartHeight, 150, 2, 100},
        {"module window, 16 points", kChartWidth, kChartHeight, 16, 3, 100},
        {"tall window, 90 points", 400, 600, 90, 3, 100},
        {"levels above the range", 300, 120, 40, 1, 50},
    };
    HDC screen = GetDC(nullptr);
    int failures = 0;
    for (const Case& c : cases) {
        for (int style : {0, 1}) {
            FixedSite site({c.width, c.height});
            CRealTimeChart chart;
            chart.attached(&site);
            chart.SetRange(0, c.points, 0, c.yMax);
            chart.m_nSeriesCount = c.series;
            chart.SetPointCount(c.points);
            chart.SetAxisPosition(0);
            chart.SetTicks(2 * c.points, 4);
            chart.m_dMarkReference = 60;
            chart.m_nMarkPercent = 50;
            for (int s = 0; s < c.series; ++s)
                for (int i = 0; i < c.points; ++i) {
                    double y = level(s, i * 7, 3) * (0.5 + 0.25 * s);
                    if (i % 11 == 4) y = 1 + i % 14;  // low and weak
                    chart.AddPoint(i, y, c.series, s, style);
                }
            platform::win32::GdiBufferCanvas viaDib(screen, c.width, c.height);
            DirectGdiTarget direct(screen, c.width, c.height);
            chart.paint(viaDib);
            chart.RefreshChart(true);  // the background again, drawn by plain GDI
            chart.paint(direct);
            GdiFlush();
            const auto a = pixelsOf(viaDib.dc(), c.width, c.height);
            const auto b = pixelsOf(direct.dc(), c.width, c.height);
            int differing = 0, red = 0;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (a[i] != b[i]) ++differing;
                if (a[i] == RGB(255, 0, 0)) ++red;
            }
            std::printf("  %s, %s: %d of %zu pixels differ from plain GDI (%d in the live colour)\n",
                        c.what, style ? "bars" : "lines with markers", differing, a.size(), red);
            // A picture without the live series would prove nothing.
            if (differing != 0 || red == 0) ++failures;
        }
    }
    ReleaseDC(nullptr, screen);
    std::printf("  shapes learnt from GDI: %zu\n",
                platform::win32::GdiShapeCache::forThisThread().size());
    return failures == 0;
}

void configure(CRealTimeChart& chart) {
    chart.m_nLabelOffset = 0;
    chart.SetRange(0, kPoints, 0, 100);
    chart.m_nSeriesCount = kSeries;
    chart.SetPointCount(kPoints);
    chart.SetAxisPosition(0);
    chart.SetTicks(2 * kPoints, 4);
    chart.m_dMarkReference = 60;
    chart.m_nMarkPercent = 50;
}

// The canvas draws small wide-pen ellipses from stamps; they must put the
// very pixels on the target that Ellipse itself does, whatever is under them.
bool stampedEllipsesMatchDirectOnes() {
    constexpr int kW = 120, kH = 60;
    HDC screen = GetDC(nullptr);
    platform::win32::GdiBufferCanvas stamped(screen, kW, kH);
    platform::win32::GdiBufferCanvas direct(screen, kW, kH);
    ReleaseDC(nullptr, screen);
    for (auto* c : {&stamped, &direct}) {
        for (int x = 0; x < kW; x += 3)
            c->fillRect(platform::Rect{x, 0, x + 2, kH}, platform::rgb(x * 2, 128, 255 - x));
    }
    struct Case {
        platform::Color pen;
        int width;
        int brush;  // 0 default (white), 1 solid green, 2 hollow
        platform::Rect box;
    } cases[] = {
        {platform::rgb(255, 0, 0), 2, 0, {10, 10, 20, 20}},
        {platform::rgb(0, 0, 0), 2, 0, {15, 12, 25, 22}},  // overlaps the one before
        {platform::rgb(0, 0, 255), 2, 0, {40, 30, 50, 40}},
        {platform::rgb(255, 255, 0), 5, 1, {60, 5, 73, 19}},
        {platform::rgb(255, 0, 255), 3, 2, {80, 20, 95, 33}},
        {platform::rgb(255, 0, 0), 2, 0, {100, 45, 110, 55}},  // a reused stamp
        {platform::rgb(255, 0, 0), 2, 0, {-3, 50, 7, 60}},     // cut by the edges
    };
    HDC d = static_cast<platform::win32::GdiCanvas&>(direct).dc();
    HDC s = static_cast<platform::win32::GdiCanvas&>(stamped).dc();
    for (const Case& c : cases) {
        if (c.brush == 1) stamped.setBrush(platform::rgb(0, 200, 0));
        if (c.brush == 2) stamped.setNullBrush();
        stamped.setPen(c.pen, c.width);
        stamped.ellipse(c.box);

        HPEN pen = CreatePen(PS_SOLID, c.width, RGB(c.pen.r, c.pen.g, c.pen.b));
        HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
        HGDIOBJ oldPen = SelectObject(d, pen);
        HGDIOBJ oldBrush = SelectObject(d, c.brush == 0   ? GetStockObject(WHITE_BRUSH)
                                           : c.brush == 1 ? static_cast<HGDIOBJ>(green)
                                                          : GetStockObject(NULL_BRUSH));
        Ellipse(d, c.box.left, c.box.top, c.box.right, c.box.bottom);
        SelectObject(d, oldPen);
        SelectObject(d, oldBrush);
        DeleteObject(pen);
        DeleteObject(green);
        if (c.brush != 0) stamped.setBrush(platform::rgb(255, 255, 255));  // back to white
    }
    int differing = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (GetPixel(s, x, y) != GetPixel(d, x, y)) ++differing;
    std::printf("stamped ellipses: %d of %d pixels differ from direct drawing\n", differing, kW * kH);
    return differing == 0;
}

int check() {
    int failures = 0;
    auto expect = [&](bool ok, const char* what) {
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
        if (!ok) ++failures;
    };
    expect(CRealTimeChart::RegisterWindowClass(), "chart window class registered");
    expect(CRealTimeChart::RegisterWindowClass(), "registering again finds the class");
    WNDCLASSA wc{};
    expect(GetClassInfoA(GetModuleHandleA(nullptr), kChartWindowClass, &wc) != 0,
           "class found by name");
    expect(wc.style == (CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW), "class styles");
    expect(wc.cbClsExtra == 0 && wc.cbWndExtra == 0, "no extra bytes");
    expect(wc.hbrBackground ==
               reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)),
           "button-face background");
    expect(wc.hCursor == LoadCursor(nullptr, IDC_ARROW), "arrow cursor");
    expect(wc.hIcon == nullptr && wc.lpszMenuName == nullptr, "no icon, no menu");

    expect(stampedEllipsesMatchDirectOnes(), "stamped wide-pen ellipses equal GDI's own pixels");
    expect(dibCanvasDrawsGdisPixels(), "every canvas call on a DIB buffer equals plain GDI's pixels");
    expect(dibBuffersDrawGdisPixels(), "charts drawn in DIB buffers equal plain GDI's pixels");
    expect(pooledBuffersStartBlack(), "buffers from the pool show no pixels of their last user");

    Windows w = makeWindows();
    expect(w.chart != nullptr, "chart window created from the class");
    CRealTimeChart chart;
    {
        platform::win32::CustomControlWindow site(w.chart, chart, w.top, "chart_gdi_bench");
        expect(site.isAttached(), "subclassed");
        expect(chart.ClientRect().right == kChartWidth && chart.ClientRect().bottom == kChartHeight,
               "layout from the window's client area");
        configure(chart);
        fill(chart, 0, 0);
        chart.RefreshChart(true);
        UpdateWindow(w.chart);
        pump();

        HDC dc = GetDC(w.chart);
        const COLORREF plot = GetPixel(dc, 3, 3);
        const COLORREF strip = GetPixel(dc, kChartWidth - 2, kChartHeight / 2);
        ReleaseDC(w.chart, dc);
        std::printf("pixels: frame corner %06lx, right strip %06lx\n",
                    static_cast<unsigned long>(plot), static_cast<unsigned long>(strip));
        expect(plot == RGB(0, 128, 64), "plot background painted");
        expect(strip == GetSysColor(COLOR_BTNFACE), "4-pixel strip keeps the class background");
    }
    // Detached: the window paints on its own again, without the chart.
    InvalidateRect(w.chart, nullptr, TRUE);
    UpdateWindow(w.chart);
    expect(GetPropA(w.chart, "VexitraCustomControl") == nullptr, "detached");
    DestroyWindow(w.top);
    return failures == 0 ? 0 : 1;
}

// CPU seconds of this process so far: on a machine shared with other work
// the wall-clock rate understates what the chart costs.
double cpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME& t) {
        // Through a signed value: a 32-bit build converts unsigned 64-bit
        // integers with an x87 add, signed ones with a single exact load.
        const auto ticks = (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        return static_cast<long long>(ticks) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

struct Rate {
    double perSecond = 0;     // wall clock
    double perCpuSecond = 0;  // of this program
    int repaints = 0;
};

// Repaints window synchronously for the given time, after step (what
// changes before each repaint); counts them in wall-clock and CPU time.
Rate repaintRate(HWND window, double seconds, const std::function<void(int)>& step) {
    for (int i = 0; i < 10; ++i) {  // warm-up
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }
    pump();
    GdiFlush();
    Rate rate;
    const double cpuStart = cpuSeconds();
    const double start = now();
    double elapsed = 0;
    while (elapsed < seconds) {
        step(rate.repaints);
        UpdateWindow(window);
        ++rate.repaints;
        if (rate.repaints % 32 == 0) {
            pump();
            GdiFlush();
            elapsed = now() - start;
        }
    }
    GdiFlush();
    elapsed = now() - start;
    const double cpu = cpuSeconds() - cpuStart;
    rate.perCpuSecond = cpu > 0 ? rate.repaints / cpu : 0;
    rate.perSecond = rate.repaints / elapsed;
    return rate;
}

Rate measure(CRealTimeChart& chart, HWND window, int style, double seconds) {
    fill(chart, style, 0);
    chart.RefreshChart(true);
    UpdateWindow(window);
    pump();
    return repaintRate(window, seconds, [&](int n) {
        // A new level in one cell per frame, as a dump brings.
        chart.AddPoint(n % kPoints, level(2, n, n + 1), kSeries, 2, style);
        chart.RefreshChart(false);
    });
}

Rate measureFloor(HWND window, double seconds) {
    return repaintRate(window, seconds, [&](int) { InvalidateRect(window, nullptr, FALSE); });
}

// The chart's cost over the floor's, with both measured in turns of about
// 20 ms each, so that both see the same share of a busy machine.
struct Paired {
    double wallRatio = 0;
    double cpuRatio = 0;
};

Paired measurePaired(CRealTimeChart& chart, HWND chartWindow, HWND floorWindow, int style,
                     double seconds) {
    fill(chart, style, 0);
    chart.RefreshChart(true);
    UpdateWindow(chartWindow);
    pump();
    constexpr double kTurn = 0.02;
    double wall[2] = {0, 0}, cpu[2] = {0, 0};
    long long count[2] = {0, 0};
    int n = 0;
    const double start = now();
    while (now() - start < seconds) {
        for (int which = 0; which < 2; ++which) {  // 0: floor, 1: chart
            const double cpuStart = cpuSeconds();
            const double turnStart = now();
            double t = turnStart;
            while (t - turnStart < kTurn) {
                if (which == 0) {
                    InvalidateRect(floorWindow, nullptr, FALSE);
                    UpdateWindow(floorWindow);
                } else {
                    chart.AddPoint(n % kPoints, level(2, n, n + 1), kSeries, 2, style);
                    chart.RefreshChart(false);
                    UpdateWindow(chartWindow);
                    ++n;
                }
                ++count[which];
                GdiFlush();
                t = now();
            }
            pump();
            wall[which] += now() - turnStart;
            cpu[which] += cpuSeconds() - cpuStart;
        }
    }
    Paired p;
    if (count[0] > 0 && count[1] > 0 && wall[0] > 0) {
        p.wallRatio = (wall[1] / count[1]) / (wall[0] / count[0]);
        if (cpu[0] > 0) p.cpuRatio = (cpu[1] / count[1]) / (cpu[0] / count[0]);
    }
    return p;
}

// The same repaint onto an off-screen target instead of the window: what
// the chart and GDI cost without the window system's share.
double measureOffscreen(CRealTimeChart& chart, int style, double seconds) {
    fill(chart, style, 0);
    chart.RefreshChart(true);
    HDC screen = GetDC(nullptr);
    platform::win32::GdiBufferCanvas target(screen, kChartWidth, kChartHeight);
    ReleaseDC(nullptr, screen);
    chart.paint(target);
    int repaints = 0;
    const double start = now();
    double elapsed = 0;
    while (elapsed < seconds) {
        chart.AddPoint(repaints % kPoints, level(2, repaints, repaints + 1), kSeries, 2, style);
        chart.paint(target);
        ++repaints;
        if (repaints % 16 == 0) {
            GdiFlush();
            elapsed = now() - start;
        }
    }
    return repaints / elapsed;
}

// Where an off-screen repaint's time goes, in CPU time: making the frame
// buffer, copying the background in, the series, the copy out.
int profile() {
    FixedSite site({kChartWidth, kChartHeight});
    CRealTimeChart chart;
    chart.attached(&site);
    configure(chart);
    HDC screen = GetDC(nullptr);
    platform::win32::GdiBufferCanvas target(screen, kChartWidth, kChartHeight);
    ReleaseDC(nullptr, screen);
    const int w = kChartWidth - 4, h = kChartHeight - 4;
    for (int style : {0, 1}) {
        fill(chart, style, 0);
        chart.RefreshChart(true);
        chart.paint(target);
        const int n = 400;
        double t0 = cpuSeconds();
        for (int i = 0; i < n; ++i) { auto b = target.createBuffer(w, h); }
        double t1 = cpuSeconds();
        auto b = target.createBuffer(w, h);
        for (int i = 0; i < n; ++i) b->blit(0, 0, w, h, *chart.BackgroundBuffer(), 0, 0);
        double t2 = cpuSeconds();
        for (int i = 0; i < n; ++i) chart.DrawSeries(*b);
        double t3 = cpuSeconds();
        for (int i = 0; i < n; ++i) target.blit(0, 0, w, h, *b, 0, 0);
        GdiFlush();
        double t4 = cpuSeconds();
        for (int i = 0; i < n; ++i) chart.paint(target);
        GdiFlush();
        double t5 = cpuSeconds();
        std::printf("style %d (CPU): create %.1f us, background %.1f us, series %.1f us, copy out %.1f us; whole paint %.1f us\n",
                    style, (t1 - t0) / n * 1e6, (t2 - t1) / n * 1e6, (t3 - t2) / n * 1e6,
                    (t4 - t3) / n * 1e6, (t5 - t4) / n * 1e6);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--check") == 0) return check();
    if (argc > 1 && std::strcmp(argv[1], "--profile") == 0) return profile();
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;

    if (!CRealTimeChart::RegisterWindowClass()) {
        std::printf("cannot register the chart window class\n");
        return 1;
    }
    Windows w = makeWindows();
    CRealTimeChart chart;
    platform::win32::CustomControlWindow site(w.chart, chart, w.top, "chart_gdi_bench");
    configure(chart);

    std::printf("chart repaint through the GDI canvas: %d x %d window, %d series of %d points\n",
                kChartWidth, kChartHeight, kSeries, kPoints);
    const struct {
        const char* name;
        int style;
    } styles[] = {{"lines with markers", 0}, {"bars", 1}};
    FloorControl floorControl;
    platform::win32::CustomControlWindow floorSite(w.floor, floorControl, w.top, "chart_gdi_bench");
    for (const auto& s : styles) {
        const Rate floor = measureFloor(w.floor, seconds / 2);
        const Rate rate = measure(chart, w.chart, s.style, seconds);
        const Paired paired = measurePaired(chart, w.chart, w.floor, s.style, seconds);
        std::printf("  %-20s %8.1f repaints/s (%d repaints; %.1f per CPU second of the program)\n",
                    s.name, rate.perSecond, rate.repaints, rate.perCpuSecond);
        std::printf("  %-20s %8.1f repaints/s (%.1f per CPU second): one chart-sized copy to the window\n",
                    "  floor", floor.perSecond, floor.perCpuSecond);
        // The ratio from turns taken in alternation: on a shared machine the
        // two rates above may have met different loads.
        std::printf("  %-20s %8.2f x the floor (%.2f x in CPU time), measured in alternation\n",
                    "  cost", paired.wallRatio, paired.cpuRatio);
        std::printf("  %-20s %8.1f repaints/s off-screen (no window)\n", "",
                    measureOffscreen(chart, s.style, seconds / 2));
        std::fflush(stdout);
    }
    return 0;
}
