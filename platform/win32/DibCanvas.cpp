/*
 * Draws into a 32-bit pixel section in two ways, by writing its memory directly and through GDI,
 * and keeps the two in order. GDI drawing sets gdiPending_, and direct writes first pass through
 * syncPixels, which flushes that batch. Sections are recycled per thread: a reused one still holds
 * old pixels, marked stale, until the first use that needs them clears them. Pen changes are only
 * recorded and reach the DC in applyPen, while brush, font and text settings go to it at once.
 */
#include "platform/win32/DibCanvas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform::win32 {

namespace {

// Call this straight after the failing call, since another API call in between may replace the
// error it prints.
void traceFailure(const char* what, int width, int height) {
    std::printf("[Gdi] %s %dx%d failed (error %lu)\n", what, width, height, GetLastError());
    std::fflush(stdout);
}

}  // namespace

DibSection::DibSection(int width, int height) {
    // Sizes below 1 become 1, which also keeps the negated height below negative, so the rows stay
    // top-down.
    width = std::max(width, 1);
    height = std::max(height, 1);
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_) {
        traceFailure("CreateCompatibleDC (DIB)", width, height);
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row 0 first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_ || !bits) {
        // Traced before DeleteObject, which could change the last error. The early return leaves
        // bits_ null and both sizes 0, which is how callers recognise a failed section; the
        // destructor still frees the DC.
        traceFailure("CreateDIBSection", width, height);
        if (bitmap_) DeleteObject(bitmap_);
        bitmap_ = nullptr;
        return;
    }
    originalBitmap_ = SelectObject(dc_, bitmap_);
    bits_ = static_cast<std::uint32_t*>(bits);
    width_ = width;
    height_ = height;
    // Saved after the bitmap is selected, so that a later restore keeps the section's own bitmap
    // in the DC.
    SaveDC(dc_);
}

void DibSection::reset() {
    if (!bits_) return;
    // Restoring selects the saved font again, which Wine's display driver
    // pays for with a read of the X resources: only when a buffer changed
    // state that its canvas does not put back itself (pen, brush and font
    // it does).
    if (stateChanged_) {
        // Restoring pops the saved state, so it is saved again at once for the next reset.
        RestoreDC(dc_, -1);
        SaveDC(dc_);
        stateChanged_ = false;
    }
    stale_ = true;
}

void DibSection::clearStale() {
    if (!stale_ || !bits_) return;
    // Nothing may still be on its way to the pixels from the last user.
    GdiFlush();
    // The cast comes first so that the whole product is computed as size_t rather than int.
    std::memset(bits_, 0, static_cast<std::size_t>(width_) * height_ * sizeof(std::uint32_t));
    stale_ = false;
}

namespace {

// Few sizes are in use at a time: a chart's frame and background, two
// charts of a dialog.
constexpr std::size_t kPooledSections = 4;

// Set once the thread's spares are gone (the thread or program ending): a
// buffer that dies later, in a static object's destructor, just frees its
// section.
thread_local bool sparesGone = false;

// The destructor body runs before the list is destroyed, so the flag is already set while the
// spare sections are being freed.
struct Spares {
    std::vector<std::unique_ptr<DibSection>> list;
    ~Spares() { sparesGone = true; }
};

std::vector<std::unique_ptr<DibSection>>* spareSections() {
    thread_local Spares spares;
    return sparesGone ? nullptr : &spares.list;
}

}  // namespace

// Only an exact size match is reused. Clamping as the constructor does lets a request for 0x0 find
// a spare 1x1 section.
std::unique_ptr<DibSection> DibSectionPool::take(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (auto* spares = spareSections()) {
        for (auto it = spares->begin(); it != spares->end(); ++it) {
            if ((*it)->width() == width && (*it)->height() == height) {
                // Ownership moves out before the erase, which would otherwise delete the section
                // along with its slot.
                std::unique_ptr<DibSection> section = std::move(*it);
                spares->erase(it);
                section->reset();
                return section;
            }
        }
    }
    return std::make_unique<DibSection>(width, height);
}

// A section that is not kept, because it has no pixels or the list is gone, is freed when the
// parameter goes out of scope.
void DibSectionPool::give(std::unique_ptr<DibSection> section) {
    if (!section || !section->bits()) return;
    auto* spares = spareSections();
    if (!spares) return;
    // Spares are appended, so the front is the one kept longest: with four held, a fifth pushes
    // out the first.
    if (spares->size() >= kPooledSections) spares->erase(spares->begin());
    spares->push_back(std::move(section));
}

DibSection::~DibSection() {
    if (dc_) {
        // GDI does not delete a bitmap that is still selected into a DC, so it is deselected
        // before both are released.
        if (originalBitmap_) SelectObject(dc_, originalBitmap_);
        DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
}

std::unique_ptr<DibCanvas> DibCanvas::create(int width, int height) {
    auto canvas = std::make_unique<DibCanvas>(width, height);
    if (!canvas->valid()) return nullptr;
    return canvas;
}

// The section base is built first, so its DC exists when GdiCanvas receives it.
DibCanvas::DibCanvas(int width, int height)
    : PooledDibSection(width, height), GdiCanvas(section().dc()),
      shapes_(GdiShapeCache::forThisThread()) {}

HDC DibCanvas::dc() {
    readyForGdi();
    return GdiCanvas::dc();
}

void DibCanvas::readyAsSource() { readyForGdi(); }

void DibCanvas::readyForGdi() {
    if (stale()) clearStale();
}

// --- state ---

void DibCanvas::setPen(Color color, int width) {
    pen_ = Pen{Pen::Solid, color, width};
    // The DC's pen is now out of date. Several changes in a row cost no GDI call until something
    // is drawn through GDI.
    penApplied_ = false;
}

void DibCanvas::setNullPen() {
    pen_ = Pen{Pen::Null, Color{}, 0};
    penApplied_ = false;
}

void DibCanvas::applyPen() {
    // Comes before the early return because stale pixels need clearing even when the right pen is
    // already selected.
    readyForGdi();
    if (penApplied_) return;
    penApplied_ = true;
    if (pen_.kind == Pen::Solid) GdiCanvas::setPen(pen_.color, pen_.width);
    else if (pen_.kind == Pen::Null) GdiCanvas::setNullPen();
}

void DibCanvas::setBrush(Color color) {
    GdiCanvas::setBrush(color);
    // Kept beside the DC's brush because ellipse needs the kind and colour when it paints the
    // pixels itself.
    brush_ = Brush{Brush::Solid, color};
}

void DibCanvas::setStockBrush(StockBrush brush) {
    GdiCanvas::setStockBrush(brush);
    switch (brush) {
    case StockBrush::LightGray:
        // The colour of GDI's light gray stock brush, so directly painted fills match those GDI
        // makes.
        brush_ = Brush{Brush::Solid, Color{192, 192, 192}};
        break;
    }
}

void DibCanvas::setNullBrush() {
    GdiCanvas::setNullBrush();
    brush_ = Brush{Brush::Null, Color{}};
}

void DibCanvas::syncPixels() {
    readyForGdi();
    // With nothing drawn by GDI since the last flush, consecutive direct writes skip GdiFlush.
    if (!gdiPending_) return;
    GdiFlush();
    gdiPending_ = false;
}

// --- drawing ---

void DibCanvas::paintRuns(const std::vector<ShapeRun>& runs, long long anchorX, long long anchorY,
                          std::uint32_t penPixel, std::uint32_t fillPixel) {
    syncPixels();
    // Each run is a box with exclusive right and bottom edges, clipped here to the canvas. At
    // width 100, anchorX 95 with x0 -2 and x1 8 gives columns 93 to 99, so count is 7. The sums
    // are long long so that anchors near the int limits do not overflow.
    const long long w = width(), h = height();
    std::uint32_t* const pixels = bits();
    for (const ShapeRun& r : runs) {
        const long long y0 = std::max(0LL, anchorY + r.dy);
        const long long y1 = std::min(h, anchorY + r.dy + r.rows);
        const long long x0 = std::max(0LL, anchorX + r.x0);
        const long long x1 = std::min(w, anchorX + r.x1);
        if (y0 >= y1 || x0 >= x1) continue;
        const std::uint32_t value = r.fill ? fillPixel : penPixel;
        const std::size_t count = static_cast<std::size_t>(x1 - x0);
        // Rows of 32-bit pixels have no padding, so one row down is exactly w pixels further.
        std::uint32_t* at = pixels + static_cast<std::size_t>(y0) * static_cast<std::size_t>(w) +
                            static_cast<std::size_t>(x0);
        for (long long y = y0; y < y1; ++y, at += w)
            for (std::size_t i = 0; i < count; ++i) at[i] = value;
    }
}

void DibCanvas::line(int x1, int y1, int x2, int y2) {
    if (valid() && pen_.kind == Pen::Null) return;  // a hollow pen draws no line
    // A negative width is GDI's to interpret; the shapes know widths from 0 up.
    if (valid() && pen_.kind == Pen::Solid && pen_.width >= 0) {
        // Widened before subtracting, as the distance between two int coordinates may not fit an
        // int.
        const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
        if (dx >= -GdiShapeCache::kMaxExtent && dx <= GdiShapeCache::kMaxExtent &&
            dy >= -GdiShapeCache::kMaxExtent && dy <= GdiShapeCache::kMaxExtent) {
            // The key holds offsets, not positions or colour: (10,10)-(15,13) and (40,20)-(45,23)
            // both give 5,3 and share one shape at equal pen width.
            const ShapeKey key{ShapeKey::Line, static_cast<int>(dx), static_cast<int>(dy), pen_.width, false};
            if (const auto* runs = shapes_.find(key)) {
                paintRuns(*runs, x1, y1, toPixel(pen_.color), 0);
                return;
            }
        }
    }
    // GDI takes what the cache cannot serve: the DC's original pen, negative widths, segments
    // beyond kMaxExtent, or a shape find returns null for.
    applyPen();
    GdiCanvas::line(x1, y1, x2, y2);
    gdiPending_ = true;
}

void DibCanvas::ellipse(const Rect& b) {
    if (valid() && pen_.kind != Pen::Original && !(pen_.kind == Pen::Solid && pen_.width < 0) &&
        b.width() > 0 && b.height() > 0 &&
        b.width() <= GdiShapeCache::kMaxExtent && b.height() <= GdiShapeCache::kMaxExtent) {
        // A hollow pen is keyed as width -1, which cannot clash with a solid pen because negative
        // widths were ruled out above.
        const ShapeKey key{ShapeKey::Ellipse, b.width(), b.height(),
                           pen_.kind == Pen::Solid ? pen_.width : -1, brush_.kind == Brush::Solid};
        if (const auto* runs = shapes_.find(key)) {
            paintRuns(*runs, b.left, b.top, toPixel(pen_.color), toPixel(brush_.color));
            return;
        }
    }
    applyPen();
    GdiCanvas::ellipse(b);
    gdiPending_ = true;
}

void DibCanvas::rectangle(const Rect& b) {
    applyPen();
    GdiCanvas::rectangle(b);
    gdiPending_ = true;
}

void DibCanvas::fillRect(const Rect& b, Color color) {
    if (!valid()) return;
    if (b.left > b.right || b.top > b.bottom) {
        // A box given the wrong way round: which pixels it covers is GDI's
        // to say (Wine's fills the columns right + 1 .. left, not right .. left - 1).
        readyForGdi();
        // No applyPen here: the base method fills with a brush of its own and uses no pen.
        GdiCanvas::fillRect(b, color);
        gdiPending_ = true;
        return;
    }
    const Rect clipped{std::max(b.left, 0), std::max(b.top, 0), std::min(b.right, width()),
                       std::min(b.bottom, height())};
    // Returning before syncPixels spares a fill that lies wholly outside both the flush and the
    // clearing.
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return;
    syncPixels();
    const std::uint32_t value = toPixel(color);
    for (int y = clipped.top; y < clipped.bottom; ++y) {
        std::uint32_t* row = bits() + static_cast<std::size_t>(y) * width();
        std::fill(row + clipped.left, row + clipped.right, value);
    }
}

void DibCanvas::text(int x, int y, const std::string& s, TextAlign align) {
    readyForGdi();
    stateChanged();
    GdiCanvas::text(x, y, s, align);
    gdiPending_ = true;
}

void DibCanvas::setFont(const std::string& face, int pointSize, bool bold) {
    stateChanged();
    GdiCanvas::setFont(face, pointSize, bold);
}

void DibCanvas::setTextColor(Color color) {
    // The canvas's destructor puts back pen, brush and font but not text colours, so the section
    // must be marked for reset to restore them.
    stateChanged();
    GdiCanvas::setTextColor(color);
}

void DibCanvas::setTextBackground(Color color, bool opaque) {
    stateChanged();
    GdiCanvas::setTextBackground(color, opaque);
}

std::unique_ptr<Canvas> DibCanvas::createBuffer(int width, int height) {
    if (auto buffer = DibCanvas::create(width, height)) return buffer;
    return GdiCanvas::createBuffer(width, height);
}

void DibCanvas::blit(int x, int y, int w, int h, Canvas& source, int sourceX, int sourceY) {
    auto* dib = dynamic_cast<DibCanvas*>(&source);
    if (!valid() || !dib || !dib->valid()) {
        // Clears only this target; the base method readies the source through readyAsSource.
        readyForGdi();
        GdiCanvas::blit(x, y, w, h, source, sourceX, sourceY);
        gdiPending_ = true;
        return;
    }
    if (w <= 0 || h <= 0) return;
    // The block as BitBlt clips it: to the source's and the target's bounds.
    long long sx = sourceX, sy = sourceY, dx = x, dy = y, cw = w, ch = h;
    // Each cut moves the other side's start by the same amount. With sourceX -3, x 10 and w 20,
    // the copy starts at source 0 and target 13 and is 17 wide.
    if (sx < 0) { dx -= sx; cw += sx; sx = 0; }
    if (sy < 0) { dy -= sy; ch += sy; sy = 0; }
    if (dx < 0) { sx -= dx; cw += dx; dx = 0; }
    if (dy < 0) { sy -= dy; ch += dy; dy = 0; }
    cw = std::min({cw, static_cast<long long>(dib->width()) - sx, static_cast<long long>(width()) - dx});
    ch = std::min({ch, static_cast<long long>(dib->height()) - sy, static_cast<long long>(height()) - dy});
    if (cw <= 0 || ch <= 0) return;
    dib->syncPixels();
    // Must come before this canvas's syncPixels, which would otherwise clear pixels the copy is
    // about to replace. That call is still needed to finish pending GDI drawing.
    if (dib != this && dx == 0 && dy == 0 && cw == width() && ch == height()) coveredWhole();
    syncPixels();
    const std::size_t rowBytes = static_cast<std::size_t>(cw) * sizeof(std::uint32_t);
    auto copyRow = [&](long long r) {
        const std::uint32_t* from = dib->bits() + static_cast<std::size_t>(sy + r) * dib->width() + sx;
        std::uint32_t* to = bits() + static_cast<std::size_t>(dy + r) * width() + dx;
        // memmove because source and target overlap within a row when one canvas is shifted
        // sideways.
        std::memmove(to, from, rowBytes);
    };
    // A copy within one canvas goes in the order that reads every row
    // before it is overwritten.
    if (dib == this && dy > sy) {
        // Moving three rows from 0 to 1 top first would overwrite row 1 before it was read, so the
        // last row goes first.
        for (long long r = ch - 1; r >= 0; --r) copyRow(r);
    } else {
        for (long long r = 0; r < ch; ++r) copyRow(r);
    }
}

}  // namespace platform::win32
