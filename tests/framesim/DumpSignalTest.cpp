/*
 * Checks buildDump and weakCell, which produce a simulated signal record, by calling them directly
 * with chosen codes, times and sequence numbers. The helper dump() builds a record for one shared
 * layout, axis() cuts the X or Y levels out of it, and average() sums one axis up. The tests look
 * at the byte layout, at the statistics of the levels over simulated time, and at the limits:
 * unknown codes, fixed levels that outnumber the cells, and axes without cells.
 */
#include "framesim/DumpSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "devicelib/DeviceRecords.h"

namespace framesim {
namespace {

constexpr DumpLayout kLayout{150, 90, 16, 16};

std::vector<std::uint8_t> dump(int code, std::uint32_t elapsedMs, std::uint32_t sequence = 0,
                               const std::vector<std::uint8_t>& fixedX = {},
                               const std::vector<std::uint8_t>& fixedY = {}) {
    std::vector<std::uint8_t> record;
    buildDump(record, kLayout, code, elapsedMs, sequence, fixedX, fixedY);
    return record;
}

// The levels of one axis of a record.
std::vector<int> axis(const std::vector<std::uint8_t>& record, DumpAxis which) {
    // X levels directly follow the header and Y levels follow X. With the seven-byte header and
    // kLayout, X covers bytes 7 to 156 and Y bytes 157 to 246.
    const std::size_t begin =
        vexitra::kDumpHeaderSize + (which == DumpAxis::X ? 0 : kLayout.xCells);
    const std::size_t count = which == DumpAxis::X ? kLayout.xCells : kLayout.yCells;
    return std::vector<int>(record.begin() + begin, record.begin() + begin + count);
}

// Divides by the number of levels, so the axis must not be empty; the start value 0.0 makes the
// sum a double.
double average(const std::vector<int>& levels) {
    return std::accumulate(levels.begin(), levels.end(), 0.0) / levels.size();
}

TEST(DumpSignalTest, RecordIsHeaderThenXThenYLevels) {
    const std::vector<std::uint8_t> record = dump(0x13, 0, 0x1FF);
    ASSERT_EQ(record.size(), vexitra::kDumpHeaderSize + 150 + 90);
    // The code, the low byte of the sequence (0x1FF becomes 0xFF), the X and Y counts with the low
    // byte first, and a closing zero.
    const std::uint8_t header[7] = {0x13, 0xFF, 150, 0, 90, 0, 0};
    EXPECT_TRUE(std::equal(header, header + 7, record.begin()));

    std::vector<std::uint8_t> reused(5000, 0xEE);  // a bigger buffer shrinks to fit
    buildDump(reused, DumpLayout{300, 0, 0, 0}, 3, 0, 1, {}, {});
    EXPECT_EQ(reused.size(), 7u + 300u);
    // 300 is 256 + 44, so the count's low byte is 44 and its high byte 1.
    EXPECT_EQ(reused[2], 300 & 0xFF);
    EXPECT_EQ(reused[3], 300 >> 8);
}

// What an operator expects to see per mode, over a few seconds of stream.
TEST(DumpSignalTest, EachModeLooksLikeItsSignal) {
    struct Case {
        int code;
        double minAverage, maxAverage;  // of every cell over time
        int dips;  // 1: an object's shadow passes by; 0: steady; -1: drifts, not checked
    };
    const Case cases[] = {
        {0x01, 55, 80, 1},   // ambient-compensated IR
        {0x02, 3, 15, -1},      // ambient: low
        {0x03, 70, 95, 1},   // IR: high
        {0x04, 85, 100, 1},  // percent
        {0x05, 75, 100, 0}, // maximal: steady
        {0x06, 80, 100, 1},  // tilt percent
        {0x07, 60, 90, 0},  // tilt maximal
        {0x08, 80, 100, 1},
        {0x09, 60, 90, 0},
        {0x23, 60, 85, 1},   // IR on an oblique path reads weaker than straight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        int lowest = 255, highest = 0;
        double sum = 0;
        int samples = 0;
        // Time is an argument, so six seconds of stream are sampled without waiting: 24 records
        // per code, numbered 0 to 23.
        for (std::uint32_t t = 0; t < 6000; t += 250) {
            const std::vector<std::uint8_t> record = dump(c.code, t, t / 250);
            for (DumpAxis a : {DumpAxis::X, DumpAxis::Y}) {
                const std::vector<int> levels = axis(record, a);
                const int weak = weakCell(static_cast<int>(levels.size()));
                for (int cell = 0; cell < static_cast<int>(levels.size()); ++cell) {
                    // The weak cell sits far below the axis average in the maximal modes and would
                    // fail the steady-level check on its own.
                    if (cell == weak) continue;
                    lowest = std::min(lowest, levels[cell]);
                    highest = std::max(highest, levels[cell]);
                    sum += levels[cell];
                    ++samples;
                }
            }
        }
        const double mean = sum / samples;
        EXPECT_GE(mean, c.minAverage);
        EXPECT_LE(mean, c.maxAverage);
        EXPECT_LE(highest, 100) << "within the scope's default scale";
        // Both limits scale with the measured mean: at a mean of 70 a shadow must fall below 35,
        // while a steady mode must stay above 49.
        if (c.dips == 1) {
            EXPECT_LT(lowest, mean * 0.5) << "a shadow passes";
        } else if (c.dips == 0) {
            EXPECT_GT(lowest, mean * 0.7) << "no shadow";
        }
    }
}

// The weak receiver is what the LED check is for: well below a third of the
// axis average in the maximal modes, on both axes.
TEST(DumpSignalTest, MaximalModesShowTheWeakReceiver) {
    for (int code : {0x05, 0x07, 0x09, 0x15}) {
        SCOPED_TRACE(code);
        const std::vector<std::uint8_t> record = dump(code, 1000);
        for (DumpAxis a : {DumpAxis::X, DumpAxis::Y}) {
            const std::vector<int> levels = axis(record, a);
            const int weak = weakCell(static_cast<int>(levels.size()));
            // A negative index means the axis has no weak cell, and the lines below would then
            // index out of range.
            ASSERT_GE(weak, 0);
            EXPECT_LT(levels[weak], average(levels) * 0.33);
            EXPECT_GT(levels[weak], 0) << "weak, not dead";
        }
    }
    EXPECT_EQ(weakCell(3), -1) << "too short an axis has none";
}

TEST(DumpSignalTest, UnknownModesAndStopReadZero) {
    for (int code : {0x00, 0x10, 0x0A, 0x0F, 0x4F}) {
        const std::vector<std::uint8_t> record = dump(code, 500);
        EXPECT_TRUE(std::all_of(record.begin() + 7, record.end(), [](int v) { return v == 0; }))
            << code;
    }
}

TEST(DumpSignalTest, FixedLevelsCoverTheFirstCellsOnly) {
    const std::vector<std::uint8_t> x = {10, 0, 10, 3}, y = {1, 1};
    // Code, time and sequence are the same in both records, so only the fixed levels can make them
    // differ.
    const std::vector<std::uint8_t> fixed = dump(0x03, 700, 4, x, y);
    const std::vector<std::uint8_t> free = dump(0x03, 700, 4);
    EXPECT_EQ(axis(fixed, DumpAxis::X)[0], 10);
    EXPECT_EQ(axis(fixed, DumpAxis::X)[1], 0);
    EXPECT_EQ(axis(fixed, DumpAxis::X)[3], 3);
    EXPECT_EQ(axis(fixed, DumpAxis::Y)[1], 1);
    // The rest is the simulated signal, exactly as without fixed levels.
    EXPECT_TRUE(std::equal(fixed.begin() + 7 + 4, fixed.begin() + 7 + 150, free.begin() + 7 + 4));
    EXPECT_TRUE(std::equal(fixed.begin() + 7 + 150 + 2, fixed.end(), free.begin() + 7 + 150 + 2));

    // More values than the axis holds never write past it.
    std::vector<std::uint8_t> record;
    // The axes hold two cells and one: 7 and 8 fill X, 5 fills Y, and 9, 10 and 6 are dropped.
    buildDump(record, DumpLayout{2, 1, 0, 0}, 3, 0, 0, {7, 8, 9, 10}, {5, 6});
    const std::vector<std::uint8_t> levels(record.begin() + 7, record.end());
    EXPECT_EQ(levels, (std::vector<std::uint8_t>{7, 8, 5}));
}

TEST(DumpSignalTest, SameArgumentsSameDumpAndNoiseMovesBetweenDumps) {
    EXPECT_EQ(dump(0x05, 1234, 9), dump(0x05, 1234, 9));
    EXPECT_NE(dump(0x05, 1234, 9), dump(0x05, 1234, 10)) << "noise";
    // The sequence stays at 1 here, so the change comes from the elapsed time alone.
    EXPECT_NE(axis(dump(0x03, 0, 1), DumpAxis::X), axis(dump(0x03, 1000, 1), DumpAxis::X))
        << "the shadow moves";
}

TEST(DumpSignalTest, EmptyAxesGiveAHeaderOnly) {
    std::vector<std::uint8_t> record;
    buildDump(record, DumpLayout{0, 0, 0, 0}, 3, 0, 0, {1, 2}, {3});
    EXPECT_EQ(record.size(), vexitra::kDumpHeaderSize);
}

}  // namespace
}  // namespace framesim
