#pragma once
// A recording canvas whose off-screen buffers stay visible to the test: each
// buffer the chart makes records into a canvas of its own, numbered in the
// order of creation, and every block copy notes which buffer it came from.

#include <memory>
#include <vector>

#include "tests/support/RecordingCanvas.h"

namespace charttest {

class TrackingCanvas;

// What the chart holds as a buffer: forwards to a recording kept by the
// test, so the drawing outlives the buffer.
class BufferCanvas : public platform::Canvas {
public:
    BufferCanvas(std::shared_ptr<TrackingCanvas> target, int number, int width, int height)
        : target_(std::move(target)), number_(number), width_(width), height_(height) {}
    int number() const { return number_; }
    int width() const { return width_; }
    int height() const { return height_; }
    TrackingCanvas& target() { return *target_; }

    void setPen(platform::Color c, int w) override;
    void setNullPen() override;
    void setBrush(platform::Color c) override;
    void setStockBrush(platform::StockBrush b) override;
    void setNullBrush() override;
    void setFont(const std::string& f, int p, bool b) override;
    void setTextColor(platform::Color c) override;
    void setTextBackground(platform::Color c, bool o) override;
    void line(int a, int b, int c, int d) override;
    void ellipse(const platform::Rect& r) override;
    void rectangle(const platform::Rect& r) override;
    void fillRect(const platform::Rect& r, platform::Color c) override;
    void text(int x, int y, const std::string& t, platform::TextAlign a) override;
    platform::Size textExtent(const std::string& t) override;
    std::unique_ptr<platform::Canvas> createBuffer(int w, int h) override;
    void blit(int x, int y, int w, int h, platform::Canvas& s, int sx, int sy) override;

private:
    std::shared_ptr<TrackingCanvas> target_;
    int number_, width_, height_;
};

struct BlitRecord {
    int source;  // buffer number, -1 for a canvas that is no buffer
    platform::Rect destination;
};

// The registry of buffers belongs to the canvas a test paints on; every
// buffer made from it (directly or from another buffer) is numbered there
// and kept alive by it, so a test can look at buffers the chart dropped.
struct BufferRegistry {
    std::vector<std::shared_ptr<TrackingCanvas>> buffers;
    std::vector<platform::Size> sizes;
};

class TrackingCanvas : public testsupport::RecordingCanvas {
public:
    TrackingCanvas() : owned_(std::make_shared<BufferRegistry>()), registry_(owned_.get()) {}
    // A buffer's recording; the registry (its painter's) outlives it.
    explicit TrackingCanvas(BufferRegistry* registry) : registry_(registry) {}

    std::unique_ptr<platform::Canvas> createBuffer(int width, int height) override {
        auto target = std::make_shared<TrackingCanvas>(registry_);
        registry_->buffers.push_back(target);
        registry_->sizes.push_back({width, height});
        return std::make_unique<BufferCanvas>(target, static_cast<int>(registry_->buffers.size()) - 1,
                                              width, height);
    }
    void blit(int x, int y, int width, int height, platform::Canvas& source, int sx,
              int sy) override {
        RecordingCanvas::blit(x, y, width, height, source, sx, sy);
        auto* buffer = dynamic_cast<BufferCanvas*>(&source);
        blits_.push_back({buffer ? buffer->number() : -1, {x, y, x + width, y + height}});
    }

    const std::vector<BlitRecord>& blits() const { return blits_; }
    int bufferCount() const { return static_cast<int>(registry_->buffers.size()); }
    TrackingCanvas& buffer(int n) { return *registry_->buffers.at(n); }
    platform::Size bufferSize(int n) const { return registry_->sizes.at(n); }

private:
    std::shared_ptr<BufferRegistry> owned_;
    BufferRegistry* registry_;
    std::vector<BlitRecord> blits_;
};

inline void BufferCanvas::setPen(platform::Color c, int w) { target_->setPen(c, w); }
inline void BufferCanvas::setNullPen() { target_->setNullPen(); }
inline void BufferCanvas::setBrush(platform::Color c) { target_->setBrush(c); }
inline void BufferCanvas::setStockBrush(platform::StockBrush b) { target_->setStockBrush(b); }
inline void BufferCanvas::setNullBrush() { target_->setNullBrush(); }
inline void BufferCanvas::setFont(const std::string& f, int p, bool b) { target_->setFont(f, p, b); }
inline void BufferCanvas::setTextColor(platform::Color c) { target_->setTextColor(c); }
inline void BufferCanvas::setTextBackground(platform::Color c, bool o) {
    target_->setTextBackground(c, o);
}
inline void BufferCanvas::line(int a, int b, int c, int d) { target_->line(a, b, c, d); }
inline void BufferCanvas::ellipse(const platform::Rect& r) { target_->ellipse(r); }
inline void BufferCanvas::rectangle(const platform::Rect& r) { target_->rectangle(r); }
inline void BufferCanvas::fillRect(const platform::Rect& r, platform::Color c) {
    target_->fillRect(r, c);
}
inline void BufferCanvas::text(int x, int y, const std::string& t, platform::TextAlign a) {
    target_->text(x, y, t, a);
}
inline platform::Size BufferCanvas::textExtent(const std::string& t) { return target_->textExtent(t); }
inline std::unique_ptr<platform::Canvas> BufferCanvas::createBuffer(int w, int h) {
    return target_->createBuffer(w, h);
}
inline void BufferCanvas::blit(int x, int y, int w, int h, platform::Canvas& s, int sx, int sy) {
    target_->blit(x, y, w, h, s, sx, sy);
}

}  // namespace charttest
