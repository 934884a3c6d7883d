#pragma once
// A Canvas that draws nothing and remembers every drawing operation together
// with the pen, brush, font and text colours in effect at the time, so a
// test can ask what was drawn where and how.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"

namespace testsupport {

struct PenState {
    bool null = false;
    platform::Color color{};
    int width = 1;
};

struct BrushState {
    enum Kind { Null, Solid, Stock } kind = Solid;
    platform::Color color = platform::rgb(255, 255, 255);
    platform::StockBrush stock = platform::StockBrush::LightGray;
};

struct FontState {
    std::string face;
    int pointSize = 0;
    bool bold = false;
};

struct DrawOp {
    enum Kind { Line, Ellipse, Rectangle, FillRect, Text, Blit } kind;
    // Line: (left, top) is the start and (right, bottom) the end point.
    // Text: (left, top) is the anchor. Blit: the destination block.
    platform::Rect rect;
    platform::Color fillColor{};  // FillRect only
    std::string text;
    platform::TextAlign align = platform::TextAlign::Left;
    PenState pen;
    BrushState brush;
    FontState font;
    platform::Color textColor{};
    platform::Color textBackground{};
    bool opaqueText = false;
};

class RecordingCanvas : public platform::Canvas {
public:
    void setPen(platform::Color color, int width) override;
    void setNullPen() override;
    void setBrush(platform::Color color) override;
    void setStockBrush(platform::StockBrush brush) override;
    void setNullBrush() override;
    void setFont(const std::string& face, int pointSize, bool bold) override;
    void setTextColor(platform::Color color) override;
    void setTextBackground(platform::Color color, bool opaque) override;
    void line(int x1, int y1, int x2, int y2) override;
    void ellipse(const platform::Rect& bounds) override;
    void rectangle(const platform::Rect& bounds) override;
    void fillRect(const platform::Rect& bounds, platform::Color color) override;
    void text(int x, int y, const std::string& text, platform::TextAlign align) override;
    // A fixed-width estimate: 0.6 of the point size per character.
    platform::Size textExtent(const std::string& text) override;
    std::unique_ptr<platform::Canvas> createBuffer(int width, int height) override;
    void blit(int x, int y, int width, int height, platform::Canvas& source, int sourceX,
              int sourceY) override;

    const std::vector<DrawOp>& ops() const { return ops_; }
    void clear() { ops_.clear(); }
    // Off: pen, brush and font are still followed (text extents depend on
    // the font) but no operation is kept, for a caller that paints thousands
    // of times and never asks (a fuzz target). Buffers made from this canvas
    // take the setting it has then.
    void setRecording(bool on) { recording_ = on; }
    std::vector<DrawOp> opsOf(DrawOp::Kind kind) const;
    std::vector<DrawOp> where(const std::function<bool(const DrawOp&)>& predicate) const;
    // Texts drawn, in order.
    std::vector<std::string> texts() const;

private:
    DrawOp make(DrawOp::Kind kind, const platform::Rect& rect) const;

    PenState pen_;
    BrushState brush_;
    FontState font_;
    platform::Color textColor_{};
    platform::Color textBackground_ = platform::rgb(255, 255, 255);
    bool recording_ = true;
    bool opaqueText_ = true;
    std::vector<DrawOp> ops_;
};

}  // namespace testsupport
