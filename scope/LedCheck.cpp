#include "scope/LedCheck.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace scope {
namespace {

// One axis of the check: what differs between X and Y.
struct AxisView {
    const std::vector<int>& levels;
    int start;
    int tilt1, tilt2;
    int cellCount;
    int cellsPerModule;
    char letter;
    platform::Color color;
};

// Emitter index for receiver r along the light paths of the dump axis.
// Unknown axis values look straight across, as "OT" does.
long long emitterFor(long long r, int dumpAxis, int tilt1, int tilt2) {
    switch (dumpAxis) {
        case TL1: return r + tilt1;
        case TR1: return r - tilt1 - 1;
        case TL2: return r + tilt2;
        case TR2: return r - tilt2 - 1;
        default: return r;
    }
}

// Module (from 1) and position of an index; the last cell of a module has
// position 0 and still belongs to that module.
void moduleOf(long long index, int cellsPerModule, long long& module, long long& position) {
    if (cellsPerModule == 0) {
        module = 1;
        position = index;
        return;
    }
    module = index / cellsPerModule + (index % cellsPerModule > 0 ? 1 : 0);
    position = index % cellsPerModule;
}

// Truncation toward zero that saturates instead of overflowing: the
// percentages come from a hand-editable settings file.
int truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

void checkAxis(const AxisView& axis, int percent, int dumpAxis, std::vector<LogLine>& out) {
    const std::size_t n = axis.levels.size();
    long long sum = 0;
    long long zeros = 0;
    for (int v : axis.levels) {
        sum += v;
        if (v == 0) ++zeros;
    }
    // With every entry zero (or a non-positive sum) there is no average to
    // measure against.
    if (n == 0 || sum <= 0) return;
    const long long nonZero = static_cast<long long>(n) - zeros;
    if (nonZero <= 0) return;
    const float average = static_cast<float>(sum / nonZero);
    const int cutline = truncateToInt(static_cast<float>(percent) * average / 100.0);

    for (std::size_t i = 0; i < n; ++i) {
        const int v = axis.levels[i];
        const long long r = static_cast<long long>(axis.start) + static_cast<long long>(i) + 1;
        const long long s = emitterFor(r, dumpAxis, axis.tilt1, axis.tilt2);
        if (s < 0 || s > axis.cellCount) continue;
        if (!(v < cutline)) continue;
        long long sModule, sPosition, rModule, rPosition;
        moduleOf(s, axis.cellsPerModule, sModule, sPosition);
        moduleOf(r, axis.cellsPerModule, rModule, rPosition);
        char text[256];
        std::snprintf(text, sizeof text,
                      "(cutline:%d) aver:%.0f => %c index(S:%lld R:%lld)  S(%lld)(%lld) / "
                      "R(%lld)(%lld) -> %d",
                      cutline, static_cast<double>(average), axis.letter, s, r, sModule,
                      sPosition, rModule, rPosition, v);
        out.push_back({text, axis.color});
    }
}

}  // namespace

std::vector<LogLine> LedCheckLines(const ScopeState& s) {
    std::vector<LogLine> lines;
    const int percent = markPercent(s);
    lines.push_back({kLedCheckHeading, kLogRed});
    const vexitra::SysInfo& info = s.m_SysInfo;
    checkAxis({s.m_CollectX, s.m_StartX, info.X_TILT1, info.X_TILT2, info.X_CELL_SIZE,
               info.X_MODULE_CELL, 'X', kLogRed},
              percent, s.m_DumpAxis, lines);
    checkAxis({s.m_CollectY, s.m_StartY, info.Y_TILT1, info.Y_TILT2, info.Y_CELL_SIZE,
               info.Y_MODULE_CELL, 'Y', kLogBlue},
              percent, s.m_DumpAxis, lines);
    return lines;
}

void AppendLog(platform::DialogHost& host, int logId, const std::string& text,
               platform::Color color) {
    // The host moves to the end, sets only the colour, inserts and keeps the
    // caret (the end) in view. The limit is one message, cheap enough to
    // send with every line rather than rely on the dialog's start-up.
    host.setTextLimit(logId, kLogTextLimit);
    host.richAppend(logId, text + "\r\n", color);
}

void LedCheck(const ScopeState& s, platform::DialogHost& host, int logId) {
    if (s.m_bCollect == 0) return;
    for (const LogLine& line : LedCheckLines(s)) AppendLog(host, logId, line.text, line.color);
}

void OnLedCheckButton(ScopeState& s, platform::DialogHost& host, int listId) {
    if (host.listSelectionMark(listId) < 0) return;
    s.m_bCollect = isMaximalMode(s.m_ScopeMode) ? 1 : 0;
    s.m_CollectX.clear();
    s.m_CollectY.clear();
}

}  // namespace scope
