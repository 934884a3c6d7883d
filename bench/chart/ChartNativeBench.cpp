// The chart's own share of a repaint, without a window system: the same
// repaint as chart_gdi_bench (cached background copied, three series of
// 1024 points drawn, frame copied out) onto a canvas that only counts, and
// beside it the floor: one copy of a chart-sized bitmap (32 bits a pixel)
// in memory. bench/chart/run.sh prints each style as a multiple of it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "scope/chart/RealTimeChart.h"

namespace {

class CountingCanvas : public platform::Canvas {
public:
    long long calls = 0;
    void setPen(platform::Color, int) override { ++calls; }
    void setNullPen() override { ++calls; }
    void setBrush(platform::Color) override { ++calls; }
    void setStockBrush(platform::StockBrush) override { ++calls; }
    void setNullBrush() override { ++calls; }
    void setFont(const std::string&, int, bool) override { ++calls; }
    void setTextColor(platform::Color) override { ++calls; }
    void setTextBackground(platform::Color, bool) override { ++calls; }
    void line(int x1, int, int, int) override { calls += x1 & 1; }
    void ellipse(const platform::Rect& r) override { calls += r.left & 1; }
    void rectangle(const platform::Rect&) override { ++calls; }
    void fillRect(const platform::Rect&, platform::Color) override { ++calls; }
    void text(int, int, const std::string&, platform::TextAlign) override { ++calls; }
    platform::Size textExtent(const std::string& s) override {
        return {static_cast<int>(s.size()) * 5, 9};
    }
    std::unique_ptr<platform::Canvas> createBuffer(int, int) override {
        return std::make_unique<CountingCanvas>();
    }
    void blit(int, int, int, int, platform::Canvas&, int, int) override { ++calls; }
};

class Site : public platform::CustomControlSite {
public:
    platform::Size clientSize() const override { return {752, 138}; }
    void invalidate(bool) override {}
    void paintNow() override {}
    void showMessage(const std::string&) override {}
};

void BM_ChartRepaint(benchmark::State& state) {
    const int style = static_cast<int>(state.range(0));
    Site site;
    CRealTimeChart chart;
    chart.attached(&site);
    chart.SetRange(0, 1024, 0, 100);
    chart.m_nSeriesCount = 3;
    chart.SetPointCount(1024);
    chart.SetTicks(2048, 4);
    chart.m_dMarkReference = 60;
    chart.m_nMarkPercent = 50;
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 1024; ++i)
            chart.AddPoint(i, 50 + 40 * std::sin((i + 7 * s) * 0.05), 3, s, style);
    CountingCanvas screen;
    chart.paint(screen);  // the cached background, once
    for (auto _ : state) {
        chart.RefreshChart(false);
        chart.paint(screen);
    }
    benchmark::DoNotOptimize(screen.calls);
    state.SetLabel(style ? "bars" : "lines with markers");
    state.counters["repaints/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChartRepaint)->Arg(0)->Arg(1);

// The least a repaint can cost: the frame (the client area less the 2-pixel
// border on each side) copied once.
void BM_FloorCopy(benchmark::State& state) {
    constexpr std::size_t kPixels = std::size_t{752 - 4} * (138 - 4);
    std::vector<std::uint32_t> from(kPixels, 0x00008040u), to(kPixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPixels * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("floor: one chart-sized bitmap copied");
}
BENCHMARK(BM_FloorCopy);

}  // namespace

BENCHMARK_MAIN();
