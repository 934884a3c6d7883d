#pragma once
// An off-screen canvas over a 32-bit DIB section: GDI draws into it like
// into any memory DC, and the canvas also writes the section's pixels
// itself. Lines, ellipses and fills with a solid pen and a solid or hollow
// brush are painted straight into the pixels from shapes GDI drew once
// (GdiShapeCache), so a frame of thousands of markers, segments and bars
// costs no GDI call per item and gives GDI's own pixels; copies between two
// such canvases are memory copies. Everything else (text, rectangles, pens
// the canvas did not make) is GDI's, on the same pixels.
//
// GdiCanvas::createBuffer makes these where the target shows at least 24
// bits a pixel, so that the final copy to the window needs no colour
// reduction; elsewhere buffers stay compatible bitmaps.
//
// Pens are selected into the DC only when GDI is about to draw with them:
// a chart switches pens per point, and each selection is a GDI call.
// Pixels written directly and GDI's batched drawing are kept in order
// (GdiFlush before the canvas touches pixels after GDI drew).
// Use from the thread that owns the window only.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win32/GdiCanvas.h"
#include "platform/win32/GdiShapeCache.h"

namespace platform::win32 {

// A memory DC holding a top-down 32-bit DIB section (0x00RRGGBB pixels,
// rows of width pixels, zero at first); owns both. A failed creation
// leaves dc and bits null.
class DibSection {
public:
    DibSection(int width, int height);
    ~DibSection();
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    HDC dc() const { return dc_; }
    std::uint32_t* bits() const { return bits_; }
    // The DC's state as made (objects, colours, modes); the pixels are left
    // from the last user (stale) until clearStale or coveredWhole.
    void reset();
    bool stale() const { return stale_; }
    // Black pixels again, if they were stale.
    void clearStale();
    // A copy is about to cover every pixel: clearing first would be wasted.
    void coveredWhole() { stale_ = false; }
    // Something beyond the objects a GdiCanvas puts back (text colours and
    // modes) was set on the DC: the next reset restores the saved state.
    void markStateChanged() { stateChanged_ = true; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ originalBitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    int width_ = 0, height_ = 0;
    bool stateChanged_ = false;
    bool stale_ = false;
};

// Sections of buffers that went away, kept for the next buffer of the same
// size: a chart makes a frame buffer for every repaint, and a new section
// costs more than the repaint's drawing. A section comes back with its DC
// state as it was made (SaveDC / RestoreDC) and its pixels stale: the
// canvas on it clears them before their first use, unless that use is a
// copy that covers them all (a chart's frame starts as a copy of its
// background, and clearing a frame's worth of pixels first costs as much
// as the copy).
class DibSectionPool {
public:
    static std::unique_ptr<DibSection> take(int width, int height);
    static void give(std::unique_ptr<DibSection> section);
};

// Holds the section for DibCanvas as a base, so that it outlives the
// canvas part (which deselects its objects from the DC first).
class PooledDibSection {
public:
    PooledDibSection(int width, int height) : section_(DibSectionPool::take(width, height)) {}
    ~PooledDibSection() { DibSectionPool::give(std::move(section_)); }
    PooledDibSection(const PooledDibSection&) = delete;
    PooledDibSection& operator=(const PooledDibSection&) = delete;
    const DibSection& section() const { return *section_; }

protected:
    void stateChanged() { section_->markStateChanged(); }
    bool stale() const { return section_->stale(); }
    void clearStale() { section_->clearStale(); }
    void coveredWhole() { section_->coveredWhole(); }

private:
    std::unique_ptr<DibSection> section_;
};

class DibCanvas : private PooledDibSection, public GdiCanvas {
public:
    // Null when the section cannot be made; sizes below 1 are taken as 1.
    static std::unique_ptr<DibCanvas> create(int width, int height);
    DibCanvas(int width, int height);
    ~DibCanvas() override = default;

    bool valid() const { return bits() != nullptr; }
    // The DC with the pixels this canvas shows (black where nothing was
    // drawn yet), for GDI to read or draw on.
    HDC dc();
    void readyAsSource() override;
    int width() const { return section().width(); }
    int height() const { return section().height(); }

    void setPen(Color color, int width) override;
    void setNullPen() override;
    void setBrush(Color color) override;
    void setStockBrush(StockBrush brush) override;
    void setNullBrush() override;

    void line(int x1, int y1, int x2, int y2) override;
    void ellipse(const Rect& bounds) override;
    void rectangle(const Rect& bounds) override;
    void fillRect(const Rect& bounds, Color color) override;
    void text(int x, int y, const std::string& text, TextAlign align) override;
    void setFont(const std::string& face, int pointSize, bool bold) override;
    void setTextColor(Color color) override;
    void setTextBackground(Color color, bool opaque) override;

    std::unique_ptr<Canvas> createBuffer(int width, int height) override;
    void blit(int x, int y, int width, int height, Canvas& source, int sourceX,
              int sourceY) override;

private:
    struct Pen {
        enum Kind { Original, Solid, Null } kind = Original;  // Original: the DC's own
        Color color{};
        int width = 0;
    };
    struct Brush {
        // A fresh memory DC holds the white stock brush.
        enum Kind { Solid, Null } kind = Solid;
        Color color = Color{255, 255, 255};
    };

    // Before GDI draws: the wanted pen selected, stale pixels cleared.
    void applyPen();
    // Before GDI draws or reads: stale pixels cleared.
    void readyForGdi();
    // Before the canvas touches pixels: stale ones cleared, GDI's batched
    // drawing done.
    void syncPixels();
    void paintRuns(const std::vector<ShapeRun>& runs, long long anchorX, long long anchorY,
                   std::uint32_t penPixel, std::uint32_t fillPixel);

    std::uint32_t* bits() const { return section().bits(); }

    // The canvas lives and draws on one thread; looking the thread's cache
    // up per shape costs more than painting a small one.
    GdiShapeCache& shapes_;
    Pen pen_;
    bool penApplied_ = true;
    Brush brush_;
    bool gdiPending_ = false;
};

inline std::uint32_t toPixel(Color c) {
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | std::uint32_t{c.b};
}

}  // namespace platform::win32
