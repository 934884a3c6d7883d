#pragma once
// The receiver levels a simulated frame reports in its dumps (window message
// 0x504), drawn from a signal that looks like a real bezel in each dump mode,
// so that the scope's charts move the way an operator expects.
//
// Record layout: kDumpHeaderSize header bytes, then one level byte per X cell,
// then one per Y cell. The header is ours to choose; the scope does not read
// it:
//   [0] the low byte of the setDump code   [1] sequence number, low byte
//   [2..3] X cell count (little-endian)    [4..5] Y cell count   [6] 0
//
// The dump code's low four bits are the mode, the high four the tilt axis
// (0x00 straight, 0x10..0x40 the oblique paths, which read a little weaker):
//   1 ambient-compensated IR, 3 IR: high, with a shadow that sweeps across
//     each axis (an object in the frame) and one weak receiver per axis
//   2 ambient light: low, drifting slowly
//   4, 6, 8 percent of the maximal level: near 100, with the moving shadow
//   5, 7, 9 maximal IR: steady and high, the weak receiver plainly visible
//   any other mode: all levels 0
// Levels stay within 0..100, the scope's default full scale.
//
// Pure functions: deterministic for the same arguments, thread-safe.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace framesim {

struct DumpLayout {
    std::uint16_t xCells = 0;
    std::uint16_t yCells = 0;
    std::uint16_t xModuleCells = 0;  // cells per module; 0 = no modules
    std::uint16_t yModuleCells = 0;
};

enum class DumpAxis { X, Y };

// The simulated level of one receiver, elapsedMs after the stream started.
// sequence picks the noise, so two dumps differ even at the same time.
std::uint8_t simulatedLevel(int code, DumpAxis axis, int cell, int cellCount, int moduleCells,
                            std::uint32_t elapsedMs, std::uint32_t sequence);

// The receiver a frame of cellCount cells reads weak on in the IR modes.
int weakCell(int cellCount);

// Fills record with one whole dump: resized to the header plus both axes,
// the simulated levels, then the fixed levels over the first cells of each
// axis (values beyond an axis's cell count are ignored).
void buildDump(std::vector<std::uint8_t>& record, const DumpLayout& layout, int code,
               std::uint32_t elapsedMs, std::uint32_t sequence,
               const std::vector<std::uint8_t>& fixedX, const std::vector<std::uint8_t>& fixedY);

}  // namespace framesim
