/*
 * Turns one GDI line or ellipse into a list of pixel blocks that can be painted again at any
 * position. A lookup goes through a small direct-mapped table, then the hash map; only a miss in
 * both makes GDI draw the shape into a scratch bitmap, whose pixels are then read back row by row.
 * The scratch bitmap is shared by successive misses and grows as needed. Failed attempts are
 * stored as well, so a shape that cannot be served is not drawn again at each request.
 */
#include "platform/win32/GdiShapeCache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::win32 {

namespace {

// Colours the shapes are learnt in; the background is black (zero).
constexpr std::uint32_t kPenPixel = 0x00FFFFFFu;
constexpr std::uint32_t kFillPixel = 0x000000FFu;  // blue in a 0x00RRGGBB DIB

// Call it straight after the failing call, before any cleanup, since another API call may replace
// the last error.
void traceFailure(const char* what) {
    std::printf("[Gdi] %s failed (error %lu)\n", what, GetLastError());
    std::fflush(stdout);
}

}  // namespace

GdiShapeCache::~GdiShapeCache() { releaseScratch(); }

// Built on a thread's first call and destroyed when that thread ends, which also frees its scratch
// objects.
GdiShapeCache& GdiShapeCache::forThisThread() {
    thread_local GdiShapeCache cache;
    return cache;
}

// The bitmap is selected out and the DC deleted first, because a bitmap still selected into a DC
// cannot be deleted. Also cleans up a half-built scratch, so each handle is tested.
void GdiShapeCache::releaseScratch() {
    if (scratchDc_) {
        if (scratchOriginal_) SelectObject(scratchDc_, scratchOriginal_);
        DeleteDC(scratchDc_);
    }
    if (scratchBitmap_) DeleteObject(scratchBitmap_);
    scratchDc_ = nullptr;
    scratchBitmap_ = nullptr;
    scratchOriginal_ = nullptr;
    scratchBits_ = nullptr;
    scratchWidth_ = scratchHeight_ = 0;
}

bool GdiShapeCache::scratchOf(int width, int height) {
    if (scratchDc_ && width <= scratchWidth_ && height <= scratchHeight_) return true;
    // Taken before the release zeroes the old size. Each side keeps its maximum: 100 x 20 followed
    // by 30 x 80 gives 100 x 80, so alternating wide and tall shapes do not reallocate every time.
    const int w = std::max(width, scratchWidth_), h = std::max(height, scratchHeight_);
    releaseScratch();
    scratchDc_ = CreateCompatibleDC(nullptr);
    if (!scratchDc_) {
        traceFailure("CreateCompatibleDC (shape scratch)");
        return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    scratchBitmap_ = CreateDIBSection(scratchDc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!scratchBitmap_ || !bits) {
        traceFailure("CreateDIBSection (shape scratch)");
        releaseScratch();
        return false;
    }
    scratchOriginal_ = SelectObject(scratchDc_, scratchBitmap_);
    scratchBits_ = static_cast<std::uint32_t*>(bits);
    scratchWidth_ = w;
    scratchHeight_ = h;
    return true;
}

const std::vector<ShapeRun>* GdiShapeCache::find(const ShapeKey& key) {
    Recent& slot = recent_[KeyHash{}(key) & (kRecentSlots - 1)];
    if (!(slot.entry && slot.key == key)) {
        auto it = shapes_.find(key);
        if (it == shapes_.end()) {
            if (runCount_ > kMaxRuns) {
                // Many shapes seen once (a window resized again and again):
                // start afresh rather than grow without bound.
                shapes_.clear();
                // The slots point into the map's entries, so they must be emptied together with
                // it.
                std::fill(recent_.begin(), recent_.end(), Recent{});
                runCount_ = 0;
            }
            Entry entry;
            entry.usable = learn(key, entry.runs);
            // The extra one makes unusable or empty entries count towards the limit too.
            runCount_ += entry.runs.size() + 1;
            it = shapes_.emplace(key, std::move(entry)).first;
        }
        slot = Recent{key, &it->second};
    }
    return slot.entry->usable ? &slot.entry->runs : nullptr;
}

bool GdiShapeCache::learn(const ShapeKey& key, std::vector<ShapeRun>& runs) {
    // With the extent check below, this keeps scratch coordinates within a few thousand, so they
    // fit the 16-bit fields of ShapeRun.
    if (key.penWidth < -1 || key.penWidth > 64) return false;
    if (std::abs(key.a) > kMaxExtent || std::abs(key.b) > kMaxExtent) return false;
    // Room for a wide outline (half the pen and its round caps) on every side.
    const int margin = std::max(key.penWidth, 1) + 2;
    int width = 0, height = 0, originX = margin, originY = margin;
    if (key.kind == ShapeKey::Line) {
        width = std::abs(key.a) + 2 * margin + 1;
        height = std::abs(key.b) + 2 * margin + 1;
        // A line running left or up starts further in. With a = -10 and pen width 3 the margin is
        // 5, the width 21 and the start column 15, so the end lands on column 5.
        if (key.a < 0) originX += -key.a;
        if (key.b < 0) originY += -key.b;
    } else {
        // A box given the wrong way round is GDI's to normalise; not ours.
        if (key.a <= 0 || key.b <= 0) return false;
        width = key.a + 2 * margin;
        height = key.b + 2 * margin;
    }
    if (!scratchOf(width, height)) return false;
    for (int y = 0; y < height; ++y)
        std::memset(scratchBits_ + static_cast<std::size_t>(y) * scratchWidth_, 0,
                    static_cast<std::size_t>(width) * sizeof(std::uint32_t));

    HGDIOBJ pen = key.penWidth >= 0 ? CreatePen(PS_SOLID, key.penWidth, RGB(255, 255, 255))
                                    : GetStockObject(NULL_PEN);
    // RGB puts blue in the high byte of a COLORREF, but the DIB stores it in the low one, hence
    // kFillPixel.
    HGDIOBJ brush = key.filled ? CreateSolidBrush(RGB(0, 0, 255)) : GetStockObject(NULL_BRUSH);
    if (!pen || !brush) {
        traceFailure("CreatePen/CreateSolidBrush (shape scratch)");
        if (pen && key.penWidth >= 0) DeleteObject(pen);
        if (brush && key.filled) DeleteObject(brush);
        return false;
    }
    HGDIOBJ oldPen = SelectObject(scratchDc_, pen);
    HGDIOBJ oldBrush = SelectObject(scratchDc_, brush);
    if (key.kind == ShapeKey::Line) {
        MoveToEx(scratchDc_, originX, originY, nullptr);
        LineTo(scratchDc_, originX + key.a, originY + key.b);
    } else {
        Ellipse(scratchDc_, originX, originY, originX + key.a, originY + key.b);
    }
    // Deselected first, as GDI does not delete a pen or brush in use; the stock objects are left
    // alone.
    SelectObject(scratchDc_, oldPen);
    SelectObject(scratchDc_, oldBrush);
    if (key.penWidth >= 0) DeleteObject(pen);
    if (key.filled) DeleteObject(brush);
    // GDI may batch drawing calls, so they must be finished before the bits are read directly.
    GdiFlush();

    runs.clear();
    // Blocks still growing: those that reached the row above.
    std::vector<std::size_t> open, reached;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = scratchBits_ + static_cast<std::size_t>(y) * scratchWidth_;
        reached.clear();
        int x = 0;
        while (x < width) {
            // The top byte of a 32-bit BI_RGB pixel carries no colour, so it is masked off.
            const std::uint32_t pixel = row[x] & 0x00FFFFFFu;
            if (pixel == 0) {
                ++x;
                continue;
            }
            // Anything but the two colours means GDI did not draw the way
            // the cache assumes (a dithered or blended pixel): not served.
            if (pixel != kPenPixel && pixel != kFillPixel) return false;
            int end = x + 1;
            while (end < width && (row[end] & 0x00FFFFFFu) == pixel) ++end;
            const ShapeRun span{static_cast<std::int16_t>(y - originY), 1,
                                static_cast<std::int16_t>(x - originX),
                                static_cast<std::int16_t>(end - originX), pixel == kFillPixel};
            bool extended = false;
            for (std::size_t i : open) {
                ShapeRun& block = runs[i];
                // Only an identical span of the same kind in the row directly above is extended. A
                // one-pixel line from (0,0) to (0,5) thus becomes a single block with dy 0, rows
                // 5, x0 0 and x1 1.
                if (block.x0 == span.x0 && block.x1 == span.x1 && block.fill == span.fill) {
                    ++block.rows;
                    reached.push_back(i);
                    extended = true;
                    break;
                }
            }
            if (!extended) {
                reached.push_back(runs.size());
                runs.push_back(span);
            }
            x = end;
        }
        open.swap(reached);
    }
    // An outline that touches the scratch's edge may have been cut off.
    for (const ShapeRun& r : runs) {
        // Back to scratch coordinates: bottom is the last row covered, while x1 is exclusive and
        // so is compared with width itself.
        const int top = r.dy + originY, bottom = top + r.rows - 1;
        if (top == 0 || bottom == height - 1 || r.x0 + originX == 0 || r.x1 + originX == width)
            return false;
    }
    return true;
}

}  // namespace platform::win32
