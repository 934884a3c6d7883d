// Repaint rate of the scope's chart drawn with GDI: a chart window of the
// scope's size, three series of 1024 points, repainted synchronously over
// and over (cached background copied into a fresh frame buffer, the series
// drawn there, the frame copied to the window), as a steady dump stream
// asks of it.
//
//   chart_gdi_bench [seconds per style]     prints repaints per second
//   chart_gdi_bench --check                 checks the window class and what
//                                           a paint put on the screen; exit 0/1

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/CustomControlWindow.h"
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
    return w;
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

double measure(CRealTimeChart& chart, HWND window, int style, double seconds, int& repaints,
               double& cpuRate) {
    fill(chart, style, 0);
    chart.RefreshChart(true);
    UpdateWindow(window);
    pump();
    for (int i = 0; i < 10; ++i) {  // warm-up
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }
    GdiFlush();
    repaints = 0;
    const double cpuStart = cpuSeconds();
    const double start = now();
    double elapsed = 0;
    while (elapsed < seconds) {
        // A new level in one cell per frame, as a dump brings.
        chart.AddPoint(repaints % kPoints, level(2, repaints, repaints + 1), kSeries, 2, style);
        chart.RefreshChart(false);
        UpdateWindow(window);
        ++repaints;
        if (repaints % 32 == 0) {
            pump();
            GdiFlush();
            elapsed = now() - start;
        }
    }
    GdiFlush();
    elapsed = now() - start;
    const double cpu = cpuSeconds() - cpuStart;
    cpuRate = cpu > 0 ? repaints / cpu : 0;
    return repaints / elapsed;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--check") == 0) return check();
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
    for (const auto& s : styles) {
        int repaints = 0;
        double cpuRate = 0;
        const double rate = measure(chart, w.chart, s.style, seconds, repaints, cpuRate);
        std::printf("  %-20s %8.1f repaints/s (%d repaints; %.1f per CPU second of the program)\n",
                    s.name, rate, repaints, cpuRate);
        std::printf("  %-20s %8.1f repaints/s off-screen (no window)\n", "",
                    measureOffscreen(chart, s.style, seconds / 2));
        std::fflush(stdout);
    }
    return 0;
}
