#pragma once
// The pixels GDI gives a line or an ellipse, learnt once per shape and then
// painted by the caller into pixel memory of its own (DibCanvas).
//
// A shape of GDI's depends only on the pen width, whether there is a pen
// and a fill, and the shape's extent (a line's direction and length, an
// ellipse's width and height); where it lands only moves it. So the first
// time a shape is asked for, GDI draws it once into a scratch DIB section
// with a white pen and a blue brush, and the cache keeps the result as runs
// of pen and fill pixels relative to the shape's anchor. Every later shape
// of the same extent, wherever it lies and whatever its colours, is those
// runs: the same pixels GDI would draw, at the cost of filling a few spans
// instead of one GDI call (and, on some GDIs such as Wine's, a wide outline
// computed as a region every time).
//
// Only the plain drawing mode (R2_COPYPEN, MM_TEXT, no clip region besides
// the bitmap) and solid or hollow brushes are served; the caller keeps to
// that or draws with GDI itself. Lines and ellipses beyond kMaxExtent pixels
// are not learnt.
//
// One cache per thread (forThisThread): GDI objects belong to the thread
// that draws with them, and the window thread is the only one that paints.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::win32 {

// One block of a shape: pixels x0 .. x1 - 1 of rows dy .. dy + rows - 1,
// relative to the anchor; fill marks the brush's pixels, the others are the
// pen's. Spans repeated on the rows below are one block (a bar's body, a
// steep line), so painting walks few entries.
struct ShapeRun {
    std::int16_t dy;
    std::int16_t rows;
    std::int16_t x0;
    std::int16_t x1;
    bool fill;
};

struct ShapeKey {
    enum Kind : std::uint8_t { Line, Ellipse } kind = Line;
    // Line: the end point relative to the start (MoveTo start, LineTo end:
    // a one-pixel line leaves its end point out, so direction matters).
    // Ellipse: width and height of the bounding box, anchored at its
    // top-left corner.
    int a = 0, b = 0;
    int penWidth = 0;  // of a solid pen; -1: no pen
    bool filled = false;
    friend bool operator==(const ShapeKey& l, const ShapeKey& r) {
        return l.kind == r.kind && l.a == r.a && l.b == r.b && l.penWidth == r.penWidth &&
               l.filled == r.filled;
    }
};

class GdiShapeCache {
public:
    static constexpr int kMaxExtent = 2048;
    // Runs kept before the cache starts afresh (about 6 MB).
    static constexpr std::size_t kMaxRuns = std::size_t{1} << 20;

    GdiShapeCache() = default;
    ~GdiShapeCache();
    GdiShapeCache(const GdiShapeCache&) = delete;
    GdiShapeCache& operator=(const GdiShapeCache&) = delete;

    // The runs of this shape, learnt now if need be; null when GDI could not
    // be asked or the shape is out of reach (the caller then draws with GDI).
    // The pointer is valid until the next call.
    const std::vector<ShapeRun>* find(const ShapeKey& key);

    // Shapes learnt so far (what a benchmark or a check reports).
    std::size_t size() const { return shapes_.size(); }

    static GdiShapeCache& forThisThread();

private:
    struct KeyHash {
        std::size_t operator()(const ShapeKey& k) const noexcept {
            std::uint64_t h = static_cast<std::uint64_t>(k.kind) * 0x9E3779B97F4A7C15ull;
            for (std::uint64_t v : {static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.a)),
                                    static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.b)),
                                    static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.penWidth)),
                                    static_cast<std::uint64_t>(k.filled)})
                h = (h ^ v) * 0x100000001B3ull + (h >> 29);
            return static_cast<std::size_t>(h);
        }
    };
    struct Entry {
        bool usable = false;
        std::vector<ShapeRun> runs;
    };

    // Draws the shape with GDI into the scratch bitmap and reads it back.
    bool learn(const ShapeKey& key, std::vector<ShapeRun>& runs);
    // A scratch DIB section of at least width x height; false on failure.
    bool scratchOf(int width, int height);
    void releaseScratch();

    // A repaint looks up thousands of shapes: the last one seen in each of
    // these slots is found without the map's bucket search. Map entries
    // stay where they are as the map grows, so the pointers hold until the
    // map is cleared (which empties the slots too).
    struct Recent {
        ShapeKey key;
        const Entry* entry = nullptr;
    };
    static constexpr std::size_t kRecentSlots = 4096;  // a power of two

    std::unordered_map<ShapeKey, Entry, KeyHash> shapes_;
    std::vector<Recent> recent_ = std::vector<Recent>(kRecentSlots);
    std::size_t runCount_ = 0;

    HDC scratchDc_ = nullptr;
    HBITMAP scratchBitmap_ = nullptr;
    HGDIOBJ scratchOriginal_ = nullptr;
    std::uint32_t* scratchBits_ = nullptr;
    int scratchWidth_ = 0, scratchHeight_ = 0;
};

}  // namespace platform::win32
