#pragma once
// Canvas drawn with GDI on a device context.
//
// Ownership: a GdiCanvas never owns the device context it is given (the
// paint handler's BeginPaint DC, a GetDC DC released by its owner); buffers
// made by createBuffer own their memory DC and bitmap. Every pen, brush and
// font the canvas creates is selected out and deleted when it is replaced or
// when the canvas dies, and the objects the DC held before are restored.
// Use from the thread that owns the window only.
//
// Speed: pens are kept for reuse while the canvas lives (a chart switches
// between a few pens for thousands of markers a frame), and small ellipses
// outlined by a wide pen are drawn once into a stamp and then copied: wide
// outlines are slow to compute on some GDIs (Wine's), while the copy gives
// the same pixels, since the stamp is drawn by the same GDI with the same
// pen and brush. Off-screen buffers (createBuffer) are DibCanvas where the
// target shows true colour: they paint such shapes into their own pixels.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"

namespace platform::win32 {

// A GDI object handle that is deleted with the owner (never copied).
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(HGDIOBJ handle) : handle_(handle) {}
    ~GdiObject() { reset(); }
    GdiObject(GdiObject&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    HGDIOBJ get() const { return handle_; }
    void reset() {
        if (handle_) DeleteObject(handle_);
        handle_ = nullptr;
    }

private:
    HGDIOBJ handle_ = nullptr;
};

class GdiCanvas : public Canvas {
public:
    // Draws on dc, which must outlive the canvas.
    explicit GdiCanvas(HDC dc);
    ~GdiCanvas() override;
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    HDC dc() const { return dc_; }
    // Called before another canvas's GDI call reads this one's pixels
    // through dc(): a canvas that keeps pixels of its own makes them ready.
    virtual void readyAsSource() {}

    void setPen(Color color, int width) override;
    void setNullPen() override;
    void setBrush(Color color) override;
    void setStockBrush(StockBrush brush) override;
    void setNullBrush() override;
    void setFont(const std::string& face, int pointSize, bool bold) override;
    void setTextColor(Color color) override;
    void setTextBackground(Color color, bool opaque) override;

    void line(int x1, int y1, int x2, int y2) override;
    void ellipse(const Rect& bounds) override;
    void rectangle(const Rect& bounds) override;
    void fillRect(const Rect& bounds, Color color) override;
    void text(int x, int y, const std::string& text, TextAlign align) override;
    Size textExtent(const std::string& text) override;

    std::unique_ptr<Canvas> createBuffer(int width, int height) override;
    void blit(int x, int y, int width, int height, Canvas& source, int sourceX,
              int sourceY) override;

private:
    struct CachedPen {
        Color color;
        int width;
        GdiObject pen;
    };
    struct Stamp;

    // Selects a replacement object and then frees the one the canvas made
    // before (never while it is still selected).
    void selectPen(GdiObject pen);
    void selectBrush(GdiObject brush);
    void restoreOriginals();
    // A solid pen of this colour and width, made once; null on failure.
    HGDIOBJ cachedPen(Color color, int width);
    // Draws the ellipse from a stamp; false when the ellipse is not one
    // that stamps serve (then it is drawn directly).
    bool stampEllipse(const Rect& bounds);

    HDC dc_;
    HGDIOBJ originalPen_ = nullptr;
    HGDIOBJ originalBrush_ = nullptr;
    HGDIOBJ originalFont_ = nullptr;
    GdiObject pen_;
    GdiObject brush_;
    GdiObject font_;
    std::vector<CachedPen> pens_;
    // The solid pen selected through setPen (width 0: another pen).
    Color penColor_{};
    int penWidth_ = 0;
    // Changes with every brush selected, so stamps know their brush.
    unsigned brushGeneration_ = 0;
    std::vector<std::unique_ptr<Stamp>> stamps_;
};

// A memory DC compatible with another DC, holding a bitmap of the given
// size; owns both. A failed creation leaves dc null.
class MemoryDc {
public:
    MemoryDc(HDC compatibleWith, int width, int height);
    ~MemoryDc();
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC dc() const { return dc_; }
    // Called before another canvas's GDI call reads this one's pixels
    // through dc(): a canvas that keeps pixels of its own makes them ready.
    virtual void readyAsSource() {}

private:
    HDC dc_ = nullptr;
    GdiObject bitmap_;
    HGDIOBJ originalBitmap_ = nullptr;
};

// An off-screen canvas made by createBuffer. The canvas part is torn down
// (its objects deselected) before the memory DC goes, hence the base order.
class GdiBufferCanvas : private MemoryDc, public GdiCanvas {
public:
    GdiBufferCanvas(HDC compatibleWith, int width, int height)
        : MemoryDc(compatibleWith, width, height), GdiCanvas(MemoryDc::dc()) {}
    using GdiCanvas::dc;
};

inline COLORREF toColorRef(Color c) { return RGB(c.r, c.g, c.b); }

}  // namespace platform::win32
