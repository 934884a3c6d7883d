// Drives the chart with arbitrary sequences of the owner's calls (any
// ranges, counts, series numbers, styles and values, NaN and infinities
// included) and paints it after each, so that a call that reads or writes
// outside the series arrays shows up under the sanitizers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/support/FuzzCheck.h"
#include "scope/chart/RealTimeChart.h"

namespace {

// Turns the fuzzer's bytes into typed values, in order. Reading past the end gives zeros rather
// than failing, so a step that starts on the last byte can still complete its arguments.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::int32_t int32() {
        std::uint32_t v = 0;
        // Lowest byte first: 01 02 00 00 gives 513. The cast comes before the shift because a byte
        // promoted to int could overflow when shifted by 24.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    // Small values mostly, with the odd extreme, so that calls meet.
    int smallInt() {
        const std::uint8_t kind = byte();
        // 200 of the 256 kinds give -128 to 127; the other 56 take four more bytes for the full
        // range.
        if (kind < 200) return static_cast<std::int8_t>(byte());
        return int32();
    }
    double real() {
        const std::uint8_t kind = byte();
        // The common case gives quarters from -32 to 31.75; the rest take eight bytes as the raw
        // bits of a double.
        if (kind < 160) return static_cast<std::int8_t>(byte()) / 4.0;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(byte()) << (8 * i);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Draws nothing; buffers are more of the same.
class NullCanvas : public platform::Canvas {
public:
    void setPen(platform::Color, int) override {}
    void setNullPen() override {}
    void setBrush(platform::Color) override {}
    void setStockBrush(platform::StockBrush) override {}
    void setNullBrush() override {}
    void setFont(const std::string&, int, bool) override {}
    void setTextColor(platform::Color) override {}
    void setTextBackground(platform::Color, bool) override {}
    void line(int, int, int, int) override {}
    void ellipse(const platform::Rect&) override {}
    void rectangle(const platform::Rect&) override {}
    void fillRect(const platform::Rect&, platform::Color) override {}
    void text(int, int, const std::string&, platform::TextAlign) override {}
    // The size grows with the text, five per character, so layout code that depends on label
    // widths has varying numbers to work with.
    platform::Size textExtent(const std::string& s) override {
        return {static_cast<int>(s.size()) * 5, 9};
    }
    std::unique_ptr<platform::Canvas> createBuffer(int, int) override {
        return std::make_unique<NullCanvas>();
    }
    void blit(int, int, int, int, platform::Canvas&, int, int) override {}
};

class Site : public platform::CustomControlSite {
public:
    // Public so that a step can resize the control before it calls UpdateLayout.
    platform::Size size{500, 130};
    platform::Size clientSize() const override { return size; }
    void invalidate(bool) override {}
    void paintNow() override {}
    void showMessage(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A static initializer runs once per process, so stdout is silenced on the first input only;
    // the comma expression supplies the value true.
    static const bool quiet = (fuzzcheck::silenceStdout(), true);
    (void)quiet;
    Input in(data, size);
    // The chart is handed the site's address, so the site is declared first and is destroyed after
    // the chart.
    Site site;
    NullCanvas screen;
    CRealTimeChart chart;
    chart.attached(&site);

    // Each step takes at least one byte, and the cap of 200 bounds the time spent on long inputs.
    for (int step = 0; step < 200 && !in.empty(); ++step) {
        switch (in.byte() % 14) {
        case 0: {
            // Read into variables first, because the order in which call arguments are evaluated
            // is unspecified and the same input must replay the same way.
            const double a = in.real(), b = in.real(), c = in.real(), d = in.real();
            chart.SetRange(a, b, c, d);
            break;
        }
        case 1:
            // Counts stay small enough to allocate; negative ones fail.
            chart.SetPointCount(static_cast<std::int8_t>(in.byte()) * 8);
            break;
        case 2:
            // Set directly, so the chart must cope with negative and huge counts at its next use.
            chart.m_nSeriesCount = in.smallInt();
            break;
        case 3: {
            const double x = in.real(), y = in.real();
            const int shown = in.smallInt(), serie = in.smallInt(), style = in.smallInt();
            const bool stored = chart.AddPoint(x, y, shown, serie, style);
            // Checked only for a stored point, as a refused one promises nothing about the index.
            if (stored) fuzzcheck::require(chart.GetLastIndex() == chart.GetPointCount() - 1,
                                           "last index follows the count");
            break;
        }
        case 4:
            chart.ClearData();
            break;
        case 5:
            chart.RefreshChart(in.byte() & 1);
            break;
        case 6:
            chart.SetAxisPosition(in.smallInt());
            break;
        case 7: {
            // Tick counts beyond a few thousand only make the run slow.
            const int x = in.smallInt() % 5000, y = in.smallInt() % 5000;
            chart.SetTicks(x, y);
            break;
        }
        case 8:
            chart.m_nLabelOffset = in.int32();
            break;
        case 9:
            chart.m_nMarkPercent = in.int32();
            chart.m_dMarkReference = in.real();
            break;
        case 10:
            // Sizes may be zero or negative. Braces evaluate left to right, so the width is read
            // first.
            site.size = platform::Size{in.smallInt(), in.smallInt()};
            chart.UpdateLayout();
            break;
        case 11:
            chart.paint(screen);
            break;
        case 12: {
            // Fill every point of the shown series, as the scope does.
            const int shown = in.byte() % 4, style = in.smallInt();
            // Once the input runs out, real() gives 0.0 and the fill carries on with zeros.
            for (int s = 0; s < shown; ++s)
                for (int i = 0; i < chart.GetPointCount(); ++i)
                    chart.AddPoint(i, in.real(), shown, s, style);
            break;
        }
        default:
            chart.SetTitle(std::string(in.byte() % 8, 'T'));
            break;
        }
    }
    // Paints the state left by the last step, and also an untouched chart when the input is empty.
    chart.paint(screen);
    chart.DrawSeries(screen);
    return 0;
}
