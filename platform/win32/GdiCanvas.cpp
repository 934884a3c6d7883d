#include "platform/win32/GdiCanvas.h"

#include <cstdio>

#include "platform/win32/DibCanvas.h"

namespace platform::win32 {

namespace {

// Enough for every pen a chart or a board switches between; beyond it the
// oldest unselected pen goes.
constexpr std::size_t kMaxCachedPens = 16;
// Stamps serve markers, not large shapes.
constexpr int kMaxStampSize = 48;
constexpr std::size_t kMaxStamps = 16;

}  // namespace

// An ellipse of one size drawn with one pen and brush, on a black ground,
// and its mask: black where the ellipse covers, white elsewhere. Copied
// with AND (mask) then OR (image), it puts exactly the ellipse's pixels on
// the target and leaves the rest.
struct GdiCanvas::Stamp {
    Stamp(HDC compatibleWith, int w, int h) : image(compatibleWith, w, h), mask(compatibleWith, w, h) {}
    Color penColor{};
    int penWidth = 0;
    unsigned brushGeneration = 0;
    int width = 0, height = 0;  // of the ellipse's bounds
    int margin = 0;             // room for the outline outside the bounds
    MemoryDc image;
    MemoryDc mask;
};

GdiCanvas::GdiCanvas(HDC dc) : dc_(dc) {}

GdiCanvas::~GdiCanvas() { restoreOriginals(); }

void GdiCanvas::restoreOriginals() {
    // Put back what the DC held when we first replaced it, so the objects we
    // made are no longer selected when their owners delete them.
    if (!dc_) return;
    if (originalPen_) SelectObject(dc_, originalPen_);
    if (originalBrush_) SelectObject(dc_, originalBrush_);
    if (originalFont_) SelectObject(dc_, originalFont_);
    originalPen_ = originalBrush_ = originalFont_ = nullptr;
}

void GdiCanvas::selectPen(GdiObject pen) {
    HGDIOBJ handle = pen.get() ? pen.get() : GetStockObject(NULL_PEN);
    HGDIOBJ previous = SelectObject(dc_, handle);
    if (!originalPen_) originalPen_ = previous;
    pen_ = std::move(pen);  // frees the pen we made before, now deselected
}

void GdiCanvas::selectBrush(GdiObject brush) {
    HGDIOBJ handle = brush.get() ? brush.get() : GetStockObject(NULL_BRUSH);
    HGDIOBJ previous = SelectObject(dc_, handle);
    if (!originalBrush_) originalBrush_ = previous;
    brush_ = std::move(brush);
    ++brushGeneration_;
}

HGDIOBJ GdiCanvas::cachedPen(Color color, int width) {
    for (const CachedPen& p : pens_)
        if (p.color == color && p.width == width) return p.pen.get();
    GdiObject pen(CreatePen(PS_SOLID, width, toColorRef(color)));
    if (!pen.get()) {
        std::printf("[Gdi] CreatePen failed (error %lu)\n", GetLastError());
        std::fflush(stdout);
        return nullptr;
    }
    if (pens_.size() >= kMaxCachedPens) {
        HGDIOBJ selected = GetCurrentObject(dc_, OBJ_PEN);
        for (auto it = pens_.begin(); it != pens_.end(); ++it) {
            if (it->pen.get() != selected) {
                pens_.erase(it);
                break;
            }
        }
    }
    pens_.push_back(CachedPen{color, width, std::move(pen)});
    return pens_.back().pen.get();
}

void GdiCanvas::setPen(Color color, int width) {
    HGDIOBJ pen = cachedPen(color, width);
    if (!pen) return;
    HGDIOBJ previous = SelectObject(dc_, pen);
    if (!originalPen_) originalPen_ = previous;
    pen_.reset();  // a pen made before the cache, now deselected
    penColor_ = color;
    penWidth_ = width;
}

void GdiCanvas::setNullPen() {
    selectPen(GdiObject());
    penWidth_ = 0;
}

void GdiCanvas::setBrush(Color color) {
    GdiObject brush(CreateSolidBrush(toColorRef(color)));
    if (!brush.get()) {
        std::printf("[Gdi] CreateSolidBrush failed (error %lu)\n", GetLastError());
        std::fflush(stdout);
        return;
    }
    selectBrush(std::move(brush));
}

void GdiCanvas::setStockBrush(StockBrush brush) {
    // Stock objects are never deleted, so the owned slot is emptied after
    // selecting it rather than taking the stock handle.
    int stock = LTGRAY_BRUSH;
    switch (brush) {
    case StockBrush::LightGray:
        stock = LTGRAY_BRUSH;
        break;
    }
    HGDIOBJ previous = SelectObject(dc_, GetStockObject(stock));
    if (!originalBrush_) originalBrush_ = previous;
    brush_.reset();
    ++brushGeneration_;
}

void GdiCanvas::setNullBrush() { selectBrush(GdiObject()); }

void GdiCanvas::setFont(const std::string& face, int pointSize, bool bold) {
    int height = -MulDiv(pointSize, GetDeviceCaps(dc_, LOGPIXELSY), 72);
    GdiObject font(CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
    if (!font.get()) {
        std::printf("[Gdi] CreateFont \"%s\" failed (error %lu)\n", face.c_str(), GetLastError());
        std::fflush(stdout);
        return;
    }
    HGDIOBJ previous = SelectObject(dc_, font.get());
    if (!originalFont_) originalFont_ = previous;
    font_ = std::move(font);
}

void GdiCanvas::setTextColor(Color color) { SetTextColor(dc_, toColorRef(color)); }

void GdiCanvas::setTextBackground(Color color, bool opaque) {
    SetBkColor(dc_, toColorRef(color));
    SetBkMode(dc_, opaque ? OPAQUE : TRANSPARENT);
}

void GdiCanvas::line(int x1, int y1, int x2, int y2) {
    MoveToEx(dc_, x1, y1, nullptr);
    LineTo(dc_, x2, y2);
}

void GdiCanvas::ellipse(const Rect& b) {
    if (!stampEllipse(b)) Ellipse(dc_, b.left, b.top, b.right, b.bottom);
}

bool GdiCanvas::stampEllipse(const Rect& b) {
    const int w = b.width(), h = b.height();
    // One-pixel outlines are fast anyway; only wide ones are worth a stamp.
    if (penWidth_ < 2 || w <= 0 || h <= 0 || w > kMaxStampSize || h > kMaxStampSize) return false;

    Stamp* stamp = nullptr;
    for (const auto& s : stamps_) {
        if (s->penColor == penColor_ && s->penWidth == penWidth_ &&
            s->brushGeneration == brushGeneration_ && s->width == w && s->height == h) {
            stamp = s.get();
            break;
        }
    }
    if (!stamp) {
        // The copy equals direct drawing only in the default drawing mode,
        // with a solid or hollow brush, and where black and white are all
        // bits clear and set (no palette).
        if (GetROP2(dc_) != R2_COPYPEN || GetMapMode(dc_) != MM_TEXT) return false;
        if (GetDeviceCaps(dc_, BITSPIXEL) < 15) return false;
        HGDIOBJ brush = GetCurrentObject(dc_, OBJ_BRUSH);
        LOGBRUSH lb{};
        if (!brush || !GetObjectA(brush, sizeof lb, &lb)) return false;
        if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL) return false;
        HGDIOBJ pen = GetCurrentObject(dc_, OBJ_PEN);
        HGDIOBJ maskPen = cachedPen(Color{0, 0, 0}, penWidth_);
        if (!pen || !maskPen) return false;

        const int margin = penWidth_ + 1;
        auto made = std::make_unique<Stamp>(dc_, w + 2 * margin, h + 2 * margin);
        if (!made->image.dc() || !made->mask.dc()) return false;
        made->penColor = penColor_;
        made->penWidth = penWidth_;
        made->brushGeneration = brushGeneration_;
        made->width = w;
        made->height = h;
        made->margin = margin;
        const RECT all{0, 0, w + 2 * margin, h + 2 * margin};

        HDC image = made->image.dc();
        FillRect(image, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        HGDIOBJ oldPen = SelectObject(image, pen);
        HGDIOBJ oldBrush = SelectObject(image, brush);
        Ellipse(image, margin, margin, margin + w, margin + h);
        SelectObject(image, oldPen);
        SelectObject(image, oldBrush);

        HDC mask = made->mask.dc();
        FillRect(mask, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        oldPen = SelectObject(mask, maskPen);
        oldBrush = SelectObject(mask, GetStockObject(lb.lbStyle == BS_NULL ? NULL_BRUSH : BLACK_BRUSH));
        Ellipse(mask, margin, margin, margin + w, margin + h);
        SelectObject(mask, oldPen);
        SelectObject(mask, oldBrush);

        if (stamps_.size() >= kMaxStamps) stamps_.erase(stamps_.begin());
        stamps_.push_back(std::move(made));
        stamp = stamps_.back().get();
    }
    const int x = b.left - stamp->margin, y = b.top - stamp->margin;
    const int sw = w + 2 * stamp->margin, sh = h + 2 * stamp->margin;
    BitBlt(dc_, x, y, sw, sh, stamp->mask.dc(), 0, 0, SRCAND);
    BitBlt(dc_, x, y, sw, sh, stamp->image.dc(), 0, 0, SRCPAINT);
    return true;
}

void GdiCanvas::rectangle(const Rect& b) { Rectangle(dc_, b.left, b.top, b.right, b.bottom); }

void GdiCanvas::fillRect(const Rect& b, Color color) {
    RECT r{b.left, b.top, b.right, b.bottom};
    GdiObject brush(CreateSolidBrush(toColorRef(color)));
    if (brush.get()) FillRect(dc_, &r, static_cast<HBRUSH>(brush.get()));
}

void GdiCanvas::text(int x, int y, const std::string& s, TextAlign align) {
    UINT flags = TA_TOP | TA_NOUPDATECP;
    switch (align) {
    case TextAlign::Left:
        flags |= TA_LEFT;
        break;
    case TextAlign::Center:
        flags |= TA_CENTER;
        break;
    case TextAlign::Right:
        flags |= TA_RIGHT;
        break;
    }
    UINT previous = SetTextAlign(dc_, flags);
    TextOutA(dc_, x, y, s.c_str(), static_cast<int>(s.size()));
    SetTextAlign(dc_, previous);
}

Size GdiCanvas::textExtent(const std::string& s) {
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc_, s.c_str(), static_cast<int>(s.size()), &size);
    return Size{static_cast<int>(size.cx), static_cast<int>(size.cy)};
}

std::unique_ptr<Canvas> GdiCanvas::createBuffer(int width, int height) {
    // Where the target shows true colour, a DIB section that the buffer
    // draws into itself (see DibCanvas.h) gives the same picture as a
    // compatible bitmap with far fewer GDI calls; below 24 bits a pixel the
    // copy to the target would have to reduce colours, so the buffer stays
    // in the target's own format there.
    if (GetDeviceCaps(dc_, BITSPIXEL) >= 24) {
        if (auto buffer = DibCanvas::create(width, height)) return buffer;
    }
    return std::make_unique<GdiBufferCanvas>(dc_, width, height);
}

void GdiCanvas::blit(int x, int y, int width, int height, Canvas& source, int sourceX,
                     int sourceY) {
    // Only GDI canvases exist in a Win32 program; anything else has no DC.
    auto* gdiSource = dynamic_cast<GdiCanvas*>(&source);
    if (!gdiSource || !gdiSource->dc()) return;
    gdiSource->readyAsSource();
    if (!BitBlt(dc_, x, y, width, height, gdiSource->dc(), sourceX, sourceY, SRCCOPY)) {
        std::printf("[Gdi] BitBlt failed (error %lu)\n", GetLastError());
        std::fflush(stdout);
    }
}

MemoryDc::MemoryDc(HDC compatibleWith, int width, int height) {
    dc_ = CreateCompatibleDC(compatibleWith);
    if (!dc_) {
        std::printf("[Gdi] CreateCompatibleDC failed (error %lu)\n", GetLastError());
        std::fflush(stdout);
        return;
    }
    // A bitmap compatible with the memory DC alone would be monochrome; it
    // must match the DC the buffer is copied to.
    bitmap_ = GdiObject(CreateCompatibleBitmap(compatibleWith, width > 0 ? width : 1,
                                               height > 0 ? height : 1));
    if (!bitmap_.get()) {
        std::printf("[Gdi] CreateCompatibleBitmap %dx%d failed (error %lu)\n", width, height,
                    GetLastError());
        std::fflush(stdout);
        return;
    }
    originalBitmap_ = SelectObject(dc_, bitmap_.get());
}

MemoryDc::~MemoryDc() {
    if (!dc_) return;
    if (originalBitmap_) SelectObject(dc_, originalBitmap_);
    DeleteDC(dc_);
}

}  // namespace platform::win32
