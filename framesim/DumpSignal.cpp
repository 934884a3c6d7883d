#include "framesim/DumpSignal.h"

#include <algorithm>
#include <cmath>

#include "devicelib/DeviceRecords.h"

namespace framesim {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A cheap, well-mixed hash (the finaliser of a 32-bit MurmurHash) so that
// every receiver gets its own brightness and its own noise without a random
// generator to share between threads.
std::uint32_t mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// 0 <= unit < 1 from a hash.
double unit(std::uint32_t h) { return (mix(h) & 0xFFFFFFu) / 16777216.0; }

std::uint32_t key(DumpAxis axis, int cell, std::uint32_t salt) {
    return (axis == DumpAxis::X ? 0x9E3779B9u : 0x7F4A7C15u) ^
           static_cast<std::uint32_t>(cell) * 0x01000193u ^ salt * 0x27D4EB2Fu;
}

// An object in the frame: a dip that sweeps back and forth along the axis,
// the two axes at different speeds so that the shadow wanders over the
// screen. Returns the factor that remains of the light (1 = no shadow).
double shadow(DumpAxis axis, int cell, int cellCount, std::uint32_t elapsedMs) {
    if (cellCount <= 0) return 1.0;
    const double periodMs = axis == DumpAxis::X ? 4000.0 : 5300.0;
    const double phase = axis == DumpAxis::X ? 0.0 : 1.3;
    const double centre =
        cellCount * (0.5 + 0.38 * std::sin(kTwoPi * (elapsedMs % 600000u) / periodMs + phase));
    const double width = std::max(1.5, cellCount / 60.0);
    const double d = (cell + 0.5 - centre) / width;
    return 1.0 - 0.8 * std::exp(-0.5 * d * d);
}

}  // namespace

int weakCell(int cellCount) { return cellCount >= 4 ? cellCount * 3 / 8 : -1; }

std::uint8_t simulatedLevel(int code, DumpAxis axis, int cell, int cellCount, int moduleCells,
                            std::uint32_t elapsedMs, std::uint32_t sequence) {
    const int mode = code & 0x0F;
    if (mode < 1 || mode > 9) return 0;
    const bool tilted = (code & 0xF0) != 0 || mode >= 6;

    // Every emitter-receiver pair is a little brighter or dimmer than its
    // neighbours; the pairs at a module's ends are dimmer still, and oblique
    // paths are longer and read weaker.
    double gain = 0.90 + 0.10 * unit(key(axis, cell, 0));
    if (moduleCells > 1) {
        const int position = cell % moduleCells;
        if (position == 0 || position == moduleCells - 1) gain *= 0.94;
    }
    if (tilted) gain *= 0.85;
    const double weak = cell == weakCell(cellCount) ? 0.25 : 1.0;
    const double noise = (unit(key(axis, cell, sequence + 1)) - 0.5) * 4.0;  // about +-2
    const double s = shadow(axis, cell, cellCount, elapsedMs);

    double level = 0;
    switch (mode) {
    case 1:  // IR with the ambient part taken off
        level = 74.0 * gain * weak * s + noise;
        break;
    case 2:  // ambient light only: low, drifting, unaffected by the emitters
        level = 6.0 + 3.0 * std::sin(kTwoPi * (elapsedMs % 600000u) / 7000.0 + cell * 0.05) +
                2.5 * unit(key(axis, cell, 7)) + noise / 2;
        break;
    case 3:
        level = 90.0 * gain * weak * s + noise;
        break;
    case 4:
    case 6:
    case 8:  // percent of each pair's own maximum: even across the bezel
        level = (tilted ? 93.0 : 97.0) * s + noise / 2;
        break;
    default:  // 5, 7, 9: the maximal level each pair reaches
        level = 94.0 * gain * weak + noise / 2;
        break;
    }
    return static_cast<std::uint8_t>(std::clamp(std::lround(level), 0L, 100L));
}

void buildDump(std::vector<std::uint8_t>& record, const DumpLayout& layout, int code,
               std::uint32_t elapsedMs, std::uint32_t sequence,
               const std::vector<std::uint8_t>& fixedX, const std::vector<std::uint8_t>& fixedY) {
    const std::size_t header = vexitra::kDumpHeaderSize;
    record.assign(header + layout.xCells + layout.yCells, 0);
    record[0] = static_cast<std::uint8_t>(code & 0xFF);
    record[1] = static_cast<std::uint8_t>(sequence & 0xFF);
    record[2] = static_cast<std::uint8_t>(layout.xCells & 0xFF);
    record[3] = static_cast<std::uint8_t>(layout.xCells >> 8);
    record[4] = static_cast<std::uint8_t>(layout.yCells & 0xFF);
    record[5] = static_cast<std::uint8_t>(layout.yCells >> 8);

    std::uint8_t* x = record.data() + header;
    std::uint8_t* y = x + layout.xCells;
    for (int c = 0; c < layout.xCells; ++c)
        x[c] = simulatedLevel(code, DumpAxis::X, c, layout.xCells, layout.xModuleCells, elapsedMs,
                              sequence);
    for (int c = 0; c < layout.yCells; ++c)
        y[c] = simulatedLevel(code, DumpAxis::Y, c, layout.yCells, layout.yModuleCells, elapsedMs,
                              sequence);
    std::copy_n(fixedX.begin(), std::min<std::size_t>(fixedX.size(), layout.xCells), x);
    std::copy_n(fixedY.begin(), std::min<std::size_t>(fixedY.size(), layout.yCells), y);
}

}  // namespace framesim
