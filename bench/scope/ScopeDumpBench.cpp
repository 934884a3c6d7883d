// One dump through the scope: the chart points of both axes (reference
// traces included), the averages and the capture fills, for a common frame
// (150 + 90 cells, live trace only) and for the largest layout the captures
// hold (1024 cells, both captures shown: three series a cell). The charts
// are not attached to windows, so no painting is measured, only what the
// dialog does per dump. items_per_second = dumps per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "scope/CLumivaneDlg.h"

namespace {

void prepare(CLumivaneDlg& dlg, int xCells, int yCells, bool captures) {
    dlg.m_bLibLoaded = 1;
    dlg.m_LastDumpCode = scope::AmbientIr;
    dlg.m_ScopeMode = scope::AmbientIr;
    dlg.m_SysInfo.X_CELL_SIZE = static_cast<std::uint16_t>(xCells);
    dlg.m_SysInfo.Y_CELL_SIZE = static_cast<std::uint16_t>(yCells);
    dlg.m_StartX = 0;
    dlg.m_XCount = xCells;
    dlg.m_EndX = xCells;
    dlg.m_StartY = 0;
    dlg.m_YCount = yCells;
    dlg.m_EndY = yCells;
    if (captures) {
        dlg.m_Capture1.state = scope::kCaptureShown;
        dlg.m_Capture2.state = scope::kCaptureShown;
    }
}

std::vector<std::uint8_t> dumpOf(int xCells, int yCells) {
    std::vector<std::uint8_t> dump(7 + static_cast<std::size_t>(xCells + yCells));
    for (std::size_t i = 7; i < dump.size(); ++i)
        dump[i] = static_cast<std::uint8_t>(i % 17 == 0 ? 0 : 40 + i % 50);
    return dump;
}

void runDumps(benchmark::State& state, int xCells, int yCells, bool captures) {
    CLumivaneDlg dlg;
    prepare(dlg, xCells, yCells, captures);
    const std::vector<std::uint8_t> dump = dumpOf(xCells, yCells);
    dlg.OnReadDump(dump.data(), dump.size());  // the charts are configured once
    dlg.m_Capture1.pending = captures;          // and refilled now and then below
    std::int64_t n = 0;
    for (auto _ : state) {
        dlg.OnReadDump(dump.data(), dump.size());
        benchmark::DoNotOptimize(dlg.m_XAverageText.data());
        if (captures && (++n & 63) == 0) dlg.m_Capture2.pending = true;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Dump_150x90_Live(benchmark::State& state) { runDumps(state, 150, 90, false); }
void BM_Dump_600x424_ThreeSeries(benchmark::State& state) { runDumps(state, 600, 424, true); }

}  // namespace

BENCHMARK(BM_Dump_150x90_Live);
BENCHMARK(BM_Dump_600x424_ThreeSeries);

BENCHMARK_MAIN();
