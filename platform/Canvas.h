#pragma once
// A small GDI-like drawing surface. Win32 draws with GDI on a device context;
// tests use a recording canvas and look at what was drawn where.
//
// State (pen, brush, font, text colours) persists until changed, as on a
// device context. Coordinates are pixels with y growing downwards; rectangles
// are [left, right) x [top, bottom) as in GDI.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
    friend bool operator!=(Color a, Color b) { return !(a == b); }
};
constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Color{r, g, b}; }

struct Point {
    int x = 0, y = 0;
    friend bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
};

struct Size {
    int cx = 0, cy = 0;
    friend bool operator==(Size a, Size b) { return a.cx == b.cx && a.cy == b.cy; }
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Rect& a, const Rect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

enum class StockBrush { LightGray };

// Horizontal placement of text relative to its anchor; the anchor is the top.
enum class TextAlign { Left, Center, Right };

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void setPen(Color color, int width) = 0;  // solid pen
    virtual void setNullPen() = 0;                    // no outline
    virtual void setBrush(Color color) = 0;           // solid fill
    virtual void setStockBrush(StockBrush brush) = 0;
    virtual void setNullBrush() = 0;                  // no fill
    virtual void setFont(const std::string& face, int pointSize, bool bold = false) = 0;
    virtual void setTextColor(Color color) = 0;
    // Opaque text backgrounds fill the text's box with this colour.
    virtual void setTextBackground(Color color, bool opaque) = 0;

    virtual void line(int x1, int y1, int x2, int y2) = 0;     // current pen
    virtual void ellipse(const Rect& bounds) = 0;              // pen outline, brush fill
    virtual void rectangle(const Rect& bounds) = 0;            // pen outline, brush fill
    virtual void fillRect(const Rect& bounds, Color color) = 0;  // no outline, no state change
    virtual void text(int x, int y, const std::string& text, TextAlign align) = 0;
    virtual Size textExtent(const std::string& text) = 0;

    // An off-screen surface compatible with this one; draw into it, then blit.
    virtual std::unique_ptr<Canvas> createBuffer(int width, int height) = 0;
    // Copies a block of source onto this canvas at (x, y).
    virtual void blit(int x, int y, int width, int height, Canvas& source, int sourceX,
                      int sourceY) = 0;
};

}  // namespace platform
