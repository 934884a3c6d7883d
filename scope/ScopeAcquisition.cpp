// The acquisition half of CLumivaneDlg: modes, module windows, dumps,
// captures, averages and the toggles that shape the charts.

#include <cstdio>
#include <string>

#include "scope/CLumivaneDlg.h"
#include "scope/AutoSave.h"
#include "scope/LedCheck.h"
#include "scope/resource.h"

using namespace scope;

namespace {


// Flushing after each call makes the text appear at once even when stdout goes to a file or pipe.
// The arguments reach printf unchecked, so their types must match the format.
template <typename... Args>
void tracef(const char* format, Args... args) {
    std::printf(format, args...);
    std::fflush(stdout);
}

// The mode buttons in mode order.
constexpr int kModeButtons[kModeCount] = {
    IDC_MODE_STOP,    IDC_MODE_AMBIENT_IR,        IDC_MODE_AMBIENT,
    IDC_MODE_IR,      IDC_MODE_PERCENT,           IDC_MODE_MAXIMAL_IR,
    IDC_MODE_LEFT_TILT_PERCENT, IDC_MODE_LEFT_TILT_MAXIMAL, IDC_MODE_RIGHT_TILT_PERCENT,
    IDC_MODE_RIGHT_TILT_MAXIMAL};

// Total first, then modules 1 to 10.
constexpr int kXModuleButtons[kMaxModules + 1] = {
    IDC_X_TOTAL,   IDC_X_MODULE1, IDC_X_MODULE2, IDC_X_MODULE3, IDC_X_MODULE4, IDC_X_MODULE5,
    IDC_X_MODULE6, IDC_X_MODULE7, IDC_X_MODULE8, IDC_X_MODULE9, IDC_X_MODULE10};
// Same order as the X table: index k is module k and index 0 is Total, which lets
// ShowModuleButtons serve both rows.
constexpr int kYModuleButtons[kMaxModules + 1] = {
    IDC_Y_TOTAL,   IDC_Y_MODULE1, IDC_Y_MODULE2, IDC_Y_MODULE3, IDC_Y_MODULE4, IDC_Y_MODULE5,
    IDC_Y_MODULE6, IDC_Y_MODULE7, IDC_Y_MODULE8, IDC_Y_MODULE9, IDC_Y_MODULE10};

// Cell counts of each module: full modules and, when the cells do not
// divide evenly, a last module with the rest.
std::vector<unsigned> moduleSizes(unsigned cells, unsigned perModule) {
    // perModule must not be 0, which BuildModuleTables checks first. For 100 cells at 16 per
    // module this gives six entries of 16 and a last one of 4.
    std::vector<unsigned> sizes(cells / perModule, perModule);
    if (cells % perModule > 0) sizes.push_back(cells % perModule);
    return sizes;
}

std::string averageText(double average) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", average);
    return buf;
}

}  // namespace

// ---------------------------------------------------------------- modes

void CLumivaneDlg::CheckModeButton(int mode) {
    for (int m = 0; m < kModeCount; ++m) host().setChecked(kModeButtons[m], m == mode);
}

// Marks the button, sends the request to the selected device and records the mode. An unknown mode
// changes nothing. With no device selected only the button changes: m_ScopeMode and m_LastDumpCode
// keep their values and nothing is sent.
void CLumivaneDlg::SetScopeMode(int mode) {
    if (mode < 0 || mode >= kModeCount) return;
    CheckModeButton(mode);
    int handle = 0;
    if (SelectedHandle(&handle) < 0) return;
    // The device needs a moment before it can start a maximal scan.
    if (isMaximalMode(mode)) host().pause(200);
    // Set after the pause, because dumps handled while waiting are still charted and averaged
    // under the previous mode.
    m_ScopeMode = mode;
    int code = 0;
    // Stop is sent as a bare 0 and a tilt mode without the axis bits; the other modes are combined
    // with the axis selected in m_DumpAxis.
    if (mode == Stop) code = 0;
    else if (isTiltMode(mode)) code = mode;
    else code = m_DumpAxis | mode;
    SendDump(handle, code);
    // Stop keeps the axis here, so dumps that are still under way are charted.
    m_LastDumpCode = static_cast<std::uint8_t>(m_DumpAxis | mode);
    // These two modes start from empty charts. In the others the old points stay until dumps bring
    // new ones, since ConfigureChart clears a chart when its window changes and not when the mode
    // does.
    if (mode == RightTiltPercent || mode == RightTiltMaximal) {
        m_ChartX.ClearData();
        m_ChartY.ClearData();
    }
}

// Without a bound library the request is dropped, but SetScopeMode still records the mode.
void CLumivaneDlg::SendDump(int handle, int code) {
    if (m_Library) m_Library->setDump(handle, code);
}

// ---------------------------------------------------------------- module windows

void CLumivaneDlg::ShowModuleButtons(const int (&buttons)[kMaxModules + 1], std::size_t count) {
    // The whole row is unchecked and hidden first, so buttons left over from a device with more
    // modules disappear.
    platform::DialogHost& h = host();
    for (int id : buttons) {
        h.setChecked(id, false);
        h.show(id, false);
    }
    // A device with more modules than there are buttons gets none of them, Total included.
    if (count > static_cast<std::size_t>(kMaxModules)) return;
    // The loop includes count because index 0 is Total: three modules show four buttons.
    for (std::size_t k = 0; k <= count; ++k) h.show(buttons[k], true);
}

void CLumivaneDlg::ShowOnlyTotalButtons() {
    ShowModuleButtons(kXModuleButtons, 0);
    ShowModuleButtons(kYModuleButtons, 0);
}

// Rebuilds the size tables and button rows from m_SysInfo. The receiver windows are not touched
// here; they change when SelectXModule and SelectYModule run.
void CLumivaneDlg::BuildModuleTables() {
    m_XModuleSizes.clear();
    m_YModuleSizes.clear();
    // This keeps the divisions in moduleSizes away from 0. If either axis has no module size, both
    // tables stay empty and both axes offer just Total.
    if (m_SysInfo.X_MODULE_CELL == 0 || m_SysInfo.Y_MODULE_CELL == 0) {
        ShowOnlyTotalButtons();
        return;
    }
    m_XModuleSizes = moduleSizes(m_SysInfo.X_CELL_SIZE, m_SysInfo.X_MODULE_CELL);
    tracef("XTCOUNT=%d\n", static_cast<int>(m_XModuleSizes.size()));
    m_YModuleSizes = moduleSizes(m_SysInfo.Y_CELL_SIZE, m_SysInfo.Y_MODULE_CELL);
    tracef("YTCOUNT=%d\n", static_cast<int>(m_YModuleSizes.size()));
    ShowModuleButtons(kXModuleButtons, m_XModuleSizes.size());
    ShowModuleButtons(kYModuleButtons, m_YModuleSizes.size());
}

// Turns m_XModuleSel into the half-open window m_StartX to m_EndX that the charts, captures and
// collections use. With 100 cells at 16 per module, module 7 starts at cell 96, counts 4 and ends
// at 100.
void CLumivaneDlg::SelectXModule() {
    const int k = m_XModuleSel;
    if (k == 0) {
        m_StartX = 0;
        m_XCount = m_SysInfo.X_CELL_SIZE;
    } else if (k > 0 && static_cast<std::size_t>(k) <= m_XModuleSizes.size()) {
        m_StartX = m_SysInfo.X_MODULE_CELL * (k - 1);
        m_XCount = static_cast<int>(m_XModuleSizes[static_cast<std::size_t>(k - 1)]);
    } else {
        // A selection with no entry in the table keeps the previous window.
        return;
    }
    m_EndX = m_StartX + m_XCount;
    tracef("StartX= %d  EndX=%d Xcount=%d\n", m_StartX, m_EndX, m_XCount);
}

// Works as SelectXModule does, with cells counted from the start of the Y axis. The offset behind
// the X cells is added later, when a dump is read.
void CLumivaneDlg::SelectYModule() {
    const int k = m_YModuleSel;
    if (k == 0) {
        m_StartY = 0;
        m_YCount = m_SysInfo.Y_CELL_SIZE;
    } else if (k > 0 && static_cast<std::size_t>(k) <= m_YModuleSizes.size()) {
        m_StartY = m_SysInfo.Y_MODULE_CELL * (k - 1);
        m_YCount = static_cast<int>(m_YModuleSizes[static_cast<std::size_t>(k - 1)]);
    } else {
        return;
    }
    m_EndY = m_StartY + m_YCount;
    tracef("StartY= %d  EndY=%d Ycount=%d\n", m_StartY, m_EndY, m_YCount);
}

void CLumivaneDlg::OnXModuleButton(int module) {
    if (module == 0) {
        // Total sets the checks of the whole row itself; the module path below leaves them alone.
        for (int k = 0; k <= kMaxModules; ++k) host().setChecked(kXModuleButtons[k], k == 0);
        m_XModuleSel = 0;
        SelectXModule();
        return;
    }
    // Checked before the selection is stored, so a number without a module changes neither
    // m_XModuleSel nor the window.
    if (module < 1 || static_cast<std::size_t>(module) > m_XModuleSizes.size()) return;
    m_XModuleSel = module;
    SelectXModule();
}

// The Y counterpart of OnXModuleButton; the X selection and window are unaffected.
void CLumivaneDlg::OnYModuleButton(int module) {
    if (module == 0) {
        for (int k = 0; k <= kMaxModules; ++k) host().setChecked(kYModuleButtons[k], k == 0);
        m_YModuleSel = 0;
        SelectYModule();
        return;
    }
    if (module < 1 || static_cast<std::size_t>(module) > m_YModuleSizes.size()) return;
    m_YModuleSel = module;
    SelectYModule();
}

// ---------------------------------------------------------------- dumps

std::size_t CLumivaneDlg::DumpSize() const {
    // Each cell takes one byte, with all X cells directly after the header and the Y cells behind
    // them.
    return kDumpHeaderSize + m_SysInfo.X_CELL_SIZE + m_SysInfo.Y_CELL_SIZE;
}

// The address comes without a length, so the read limit is taken from m_SysInfo. That must
// describe the device that sent the dump, or the limit does not fit the memory behind the address.
int CLumivaneDlg::OnReadDump(std::uintptr_t dump) {
    if (dump == 0) return 0;
    return OnReadDump(reinterpret_cast<const std::uint8_t*>(dump), DumpSize());
}

void CLumivaneDlg::ConfigureChart(CRealTimeChart& chart, int start, int count) {
    // Set on every dump, before the early return, because the percentage can change while the
    // window stays the same.
    chart.m_nMarkPercent = markPercent(*this);
    // Both values are compared because two full modules have equal counts but different starts.
    // Past this point the chart is reset and its points are lost.
    if (chart.GetPointCount() == count && chart.m_nLabelOffset == start) return;
    chart.m_dMarkReference = 0;
    chart.m_nLabelOffset = start;
    chart.SetRange(0, count, 0, m_YMax);
    chart.m_nSeriesCount = 3;
    chart.SetPointCount(count);
    chart.SetAxisPosition(0);
    chart.SetTicks(2 * count, 4);
    chart.ClearData();
}

namespace {

// Level of the cell whose byte sits at offset; past the dump it reads 0.
inline unsigned levelAt(const std::uint8_t* dump, std::size_t size, std::size_t offset) {
    return offset < size ? dump[offset] : 0u;
}

// A capture index within the capture, or kCaptureSize when it falls outside.
inline std::size_t captureIndex(std::size_t offset, long long cell) {
    // kCaptureSize serves as the "no such cell" value; FillCapture skips it and captured reads it
    // as 0.
    if (cell < 0) return kCaptureSize;
    const std::size_t index = offset + static_cast<std::size_t>(cell);
    return index < kCaptureSize ? index : kCaptureSize;
}

inline double captured(const ScopeCapture& capture, std::size_t index) {
    return index < kCaptureSize ? capture.levels[index] : 0.0;
}

}  // namespace

// Takes one frame into a capture that was just switched on; later dumps leave it alone until it is
// toggled off and on. Just the cells of the current windows are written, so after a change of
// module the other cells hold whatever they held before.
void CLumivaneDlg::FillCapture(ScopeCapture& capture, const std::uint8_t* dump, std::size_t size) {
    if (capture.state != kCaptureShown || !capture.pending) return;
    const std::size_t xCells = m_SysInfo.X_CELL_SIZE;
    // Cells whose index lies beyond the capture (a frame of more than
    // kCaptureSize cells) are not kept: the capture has no room for them.
    for (int c = m_StartX; c < m_EndX; ++c) {
        // The capture is laid out like a dump without its header: Y cells follow all X cells,
        // whatever window is selected. The filter in force now is stored with the level, so 90
        // taken at 2/3 stays 60 after the filter is switched off.
        const std::size_t index = captureIndex(0, c);
        if (index >= kCaptureSize) continue;
        capture.levels[index] =
            levelAt(dump, size, kDumpHeaderSize + static_cast<std::size_t>(c)) * m_FilterNum /
            m_FilterDen;
    }
    for (int c = m_StartY; c < m_EndY; ++c) {
        const std::size_t index = captureIndex(xCells, c);
        if (index >= kCaptureSize) continue;
        capture.levels[index] =
            levelAt(dump, size, kDumpHeaderSize + xCells + static_cast<std::size_t>(c)) *
            m_FilterNum / m_FilterDen;
    }
    capture.pending = false;
}

// Walks the window of one axis once and produces its chart points, its average and, while
// collecting, its collection. Cells are read by their device index c, but chart points are
// numbered from 0 at the window's start.
void CLumivaneDlg::ChartAxis(const AxisPass& axis, const std::uint8_t* dump, std::size_t size) {
    CRealTimeChart& chart = *axis.chart;
    const bool shown1 = m_Capture1.state == kCaptureShown;
    const bool shown2 = m_Capture2.state == kCaptureShown;
    // Either the LED check and report (m_bCollect) or an automatic save (m_FileSaveIndex) can ask
    // for levels; both use the same collections.
    const bool collecting = m_bCollect == 1 || m_FileSaveIndex > 0;
    const std::size_t collectLimit = axis.count > 0 ? static_cast<std::size_t>(axis.count) : 0;
    double sum = 0.0;
    int zeros = 0;
    for (int c = axis.start; c < axis.end; ++c) {
        const int i = c - axis.start;
        const unsigned level =
            c < 0 ? 0u : levelAt(dump, size, axis.levelOffset + static_cast<std::size_t>(c));
        if (level == 0) ++zeros;
        // Reference traces go first, so the live trace is always the last
        // series and drawn red over them.
        const std::size_t ci = captureIndex(axis.captureOffset, c);
        // Index of the live series, equal to the number of reference traces shown. With both
        // captures on, capture 2 is series 0, capture 1 is series 1 and the live trace is series 2
        // of 3.
        int s = 0;
        if (shown1 && shown2) {
            chart.AddPoint(i, captured(m_Capture2, ci), 3, 0, m_BarState);
            chart.AddPoint(i, captured(m_Capture1, ci), 3, 1, m_BarState);
            s = 2;
        } else if (shown1) {
            chart.AddPoint(i, captured(m_Capture1, ci), 2, 0, m_BarState);
            s = 1;
        } else if (shown2) {
            chart.AddPoint(i, captured(m_Capture2, ci), 2, 0, m_BarState);
            s = 1;
        }
        const double value = level * m_FilterNum / m_FilterDen;
        chart.AddPoint(i, value, s + 1, s, m_BarState);
        sum += value;
        // The size limit stops a further dump from appending to a full collection. Collected
        // values are the raw level times kCollectScale, so the filter changes the chart and the
        // average but not the reports.
        if (collecting && axis.collect->size() < collectLimit) {
            axis.collect->push_back(static_cast<int>(level) * kCollectScale);
            if (axis.traceLevels) tracef("X%d:%f\n", c, level * 40.0);
        }
    }
    // A window without a single lit cell has no average: show 0 rather
    // than the 0 / 0 it would be.
    const int lit = axis.count - zeros;
    // Dark cells are left out of the divisor. Levels 0, 10 and 20 sum to 30 over two lit cells,
    // giving 30 * 40 / 2 = 600, or 400 with the 2/3 filter.
    const double average = lit > 0 ? sum * 40.0 / lit : 0.0;
    chart.m_dMarkReference = isMaximalMode(m_ScopeMode) ? average : 0.0;
    *axis.averageText = averageText(average);
}

int CLumivaneDlg::OnReadDump(const std::uint8_t* dump, std::size_t size) {
    if (!m_bLibLoaded || m_LastDumpCode == 0) return 0;
    // A null dump is handled as an empty one: every level reads as 0 and the charts are still
    // redrawn.
    if (dump == nullptr) size = 0;
    ConfigureChart(m_ChartX, m_StartX, m_XCount);
    ConfigureChart(m_ChartY, m_StartY, m_YCount);

    // Captures are filled before the axes are charted, so a capture just switched on already shows
    // this frame's levels.
    FillCapture(m_Capture1, dump, size);
    FillCapture(m_Capture2, dump, size);

    const std::size_t xCells = m_SysInfo.X_CELL_SIZE;
    ChartAxis(AxisPass{&m_ChartX, m_StartX, m_EndX, m_XCount, kDumpHeaderSize, 0, &m_CollectX,
                       true, &m_XAverageText},
              dump, size);
    ChartAxis(AxisPass{&m_ChartY, m_StartY, m_EndY, m_YCount, kDumpHeaderSize + xCells, xCells,
                       &m_CollectY, false, &m_YAverageText},
              dump, size);

    m_ChartX.RefreshChart(false);
    m_ChartY.RefreshChart(false);

    // m_bCollect is cleared after the check because LedCheck does nothing once it is 0. The
    // collections themselves are kept, and the report reads them later.
    if (m_bCollect == 1 && collectionsComplete(*this)) {
        LedCheck(*this, host(), IDC_LOG);
        m_bCollect = 0;
    }
    if (m_FileSaveIndex > 0) {
        tracef("ReadDump %d => %d %d\n", m_FileSaveIndex, m_XCount, m_YCount);
        if (collectionsComplete(*this) && !m_bWritingAutoSave) {
            m_bWritingAutoSave = true;
            const int written = m_FileSaveIndex;
            WriteAutoSaveFile(*this, host(), IDC_DEVICE_LIST, LocalTimeNow());
            m_bWritingAutoSave = false;
            // A failed write's message box lets timer 2 arm the next device;
            // its collection is still to be written.
            if (m_FileSaveIndex == written) m_FileSaveIndex = 0;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- toggles and track bar

void CLumivaneDlg::ToggleFilter() {
    // The comparison is exact because 1.0 is stored without rounding. The filter scales levels by
    // 2/3, so 90 is charted as 60.
    if (m_FilterNum == 1.0) {
        m_FilterNum = 2.0;
        m_FilterDen = 3.0;
    } else {
        m_FilterNum = 1.0;
        m_FilterDen = 1.0;
    }
}

namespace {
// Switching on only arms the capture; its levels come with the next dump, through FillCapture.
// Switching off keeps the stored levels but hides them.
void toggleCapture(ScopeCapture& capture) {
    if (capture.state == kCaptureOff) {
        capture.state = kCaptureShown;
        capture.pending = true;
    } else {
        capture.state = kCaptureOff;
        capture.pending = false;
    }
}
}  // namespace

void CLumivaneDlg::ToggleCapture1() { toggleCapture(m_Capture1); }
void CLumivaneDlg::ToggleCapture2() { toggleCapture(m_Capture2); }

void CLumivaneDlg::CycleBarState() {
    // Alternates between 1 and 2; a starting value of 0 also goes to 1. At 1 the caption reads
    // "Ellipse", at 2 "Bar".
    m_BarState = m_BarState < 2 ? m_BarState + 1 : 1;
    host().setChecked(IDC_BAR, false);
    // The caption names the style the next click selects.
    host().setText(IDC_BAR, m_BarState % 2 != 0 ? "Ellipse" : "Bar");
}

// Position 25 shows "x 75  (0 - 1023)": 25 * 4095 / 100 is 1023.75, and integer division drops the
// fraction.
void CLumivaneDlg::ShowYRangeLabel(int position) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "x%3d  (0 - %d)", 100 - position, position * 4095 / 100);
    host().setText(IDC_YRANGE_LABEL, buf);
}

// Reacts to page steps and to the thumb being released at a position; other scroll codes, such as
// those sent during a drag, change nothing. The ranges are set here directly because
// ConfigureChart applies m_YMax only when a window changes.
void CLumivaneDlg::SetYMax(int code, int position) {
    constexpr int kPageUp = 2, kPageDown = 3, kThumbPosition = 4;
    if (code != kPageUp && code != kPageDown && code != kThumbPosition) return;
    m_YMax = position;
    ShowYRangeLabel(position);
    m_ChartX.SetRange(0, m_XCount, 0, m_YMax);
    m_ChartY.SetRange(0, m_YCount, 0, m_YMax);
}

void CLumivaneDlg::ShowAverages() {
    // ChartAxis stores an average in every mode, so in the percent modes the texts are overwritten
    // here before they are shown.
    if (m_ScopeMode == Percent || m_ScopeMode == LeftTiltPercent ||
        m_ScopeMode == RightTiltPercent) {
        m_XAverageText = "0.0";
        m_YAverageText = "0.0";
    }
    // Ten times a second, whether or not an average moved: an edit given
    // the text it already shows still redraws itself (on Wine a handful of
    // round trips to its server each time) and drops the operator's
    // selection in it.
    for (auto [id, text] : {std::pair<int, const std::string*>{IDC_X_AVERAGE, &m_XAverageText},
                            std::pair<int, const std::string*>{IDC_Y_AVERAGE, &m_YAverageText}}) {
        if (host().getText(id) != *text) host().setText(id, *text);
    }
}
