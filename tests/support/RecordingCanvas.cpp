/*
 * Setters overwrite the current drawing state, and make copies all of it into each new DrawOp, so
 * later setter calls leave recorded operations unchanged. Drawing calls append in call order while
 * recording is on; the queries return copies, which outlive clear().
 */
#include "tests/support/RecordingCanvas.h"

#include <utility>

namespace testsupport {

void RecordingCanvas::setPen(platform::Color color, int width) { pen_ = PenState{false, color, width}; }
void RecordingCanvas::setNullPen() { pen_ = PenState{true, {}, 0}; }
void RecordingCanvas::setBrush(platform::Color color) {
    brush_ = BrushState{BrushState::Solid, color, platform::StockBrush::LightGray};
}
void RecordingCanvas::setStockBrush(platform::StockBrush brush) {
    brush_ = BrushState{BrushState::Stock, {}, brush};
}
// Colour and stock keep their earlier values, so a reader must look at kind first.
void RecordingCanvas::setNullBrush() { brush_.kind = BrushState::Null; }
void RecordingCanvas::setFont(const std::string& face, int pointSize, bool bold) {
    font_ = FontState{face, pointSize, bold};
}
void RecordingCanvas::setTextColor(platform::Color color) { textColor_ = color; }
void RecordingCanvas::setTextBackground(platform::Color color, bool opaque) {
    textBackground_ = color;
    opaqueText_ = opaque;
}

DrawOp RecordingCanvas::make(DrawOp::Kind kind, const platform::Rect& rect) const {
    DrawOp op;
    op.kind = kind;
    op.rect = rect;
    op.pen = pen_;
    op.brush = brush_;
    op.font = font_;
    op.textColor = textColor_;
    op.textBackground = textBackground_;
    op.opaqueText = opaqueText_;
    return op;
}

// The end points are not sorted: a line from x 10 to x 2 is kept with left 10 and right 2.
void RecordingCanvas::line(int x1, int y1, int x2, int y2) {
    if (recording_) ops_.push_back(make(DrawOp::Line, {x1, y1, x2, y2}));
}
void RecordingCanvas::ellipse(const platform::Rect& bounds) {
    if (recording_) ops_.push_back(make(DrawOp::Ellipse, bounds));
}
void RecordingCanvas::rectangle(const platform::Rect& bounds) {
    if (recording_) ops_.push_back(make(DrawOp::Rectangle, bounds));
}
// The fill colour goes into fillColor; op.brush still holds the selected brush, which this call
// does not use.
void RecordingCanvas::fillRect(const platform::Rect& bounds, platform::Color color) {
    if (!recording_) return;
    DrawOp op = make(DrawOp::FillRect, bounds);
    op.fillColor = color;
    ops_.push_back(std::move(op));
}
void RecordingCanvas::text(int x, int y, const std::string& text, platform::TextAlign align) {
    if (!recording_) return;
    DrawOp op = make(DrawOp::Text, {x, y, x, y});
    op.text = text;
    op.align = align;
    ops_.push_back(std::move(op));
}
// Without a font size, 8 is assumed. Multiplying before dividing limits rounding: 3 bytes at size
// 8 give 144 / 10 = 14 wide and 32 / 3 = 10 high. Length counts bytes, not characters.
platform::Size RecordingCanvas::textExtent(const std::string& text) {
    const int size = font_.pointSize > 0 ? font_.pointSize : 8;
    return {static_cast<int>(text.size()) * size * 6 / 10, size * 4 / 3};
}
// The size is ignored. The buffer starts with default pen, brush and font and keeps its own list
// of operations.
std::unique_ptr<platform::Canvas> RecordingCanvas::createBuffer(int, int) {
    auto buffer = std::make_unique<RecordingCanvas>();
    buffer->setRecording(recording_);
    return buffer;
}
// Records only the destination block. What was drawn into the source stays in the source's own
// list.
void RecordingCanvas::blit(int x, int y, int width, int height, platform::Canvas&, int, int) {
    if (recording_) ops_.push_back(make(DrawOp::Blit, {x, y, x + width, y + height}));
}

std::vector<DrawOp> RecordingCanvas::opsOf(DrawOp::Kind kind) const {
    return where([kind](const DrawOp& op) { return op.kind == kind; });
}

// Keeps drawing order. The predicate must hold a callable, since an empty std::function throws
// when called.
std::vector<DrawOp> RecordingCanvas::where(
    const std::function<bool(const DrawOp&)>& predicate) const {
    std::vector<DrawOp> out;
    for (const auto& op : ops_)
        if (predicate(op)) out.push_back(op);
    return out;
}

std::vector<std::string> RecordingCanvas::texts() const {
    std::vector<std::string> out;
    for (const auto& op : ops_)
        if (op.kind == DrawOp::Text) out.push_back(op.text);
    return out;
}

}  // namespace testsupport
