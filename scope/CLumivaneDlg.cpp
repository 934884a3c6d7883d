// The main-dialog half of CLumivaneDlg: start-up, the device list, device
// selection, the mapping of controls and messages to handlers, the layout
// and the shutdown. The acquisition half is ScopeAcquisition.cpp.

#include "scope/CLumivaneDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devicelib/MessageIds.h"
#include "devicelib/TextConversions.h"
#include "scope/AboutDlg.h"
#include "scope/AutoSave.h"
#include "scope/LedCheck.h"
#include "scope/ScopeReport.h"
#include "scope/ScopeSettingsFile.h"
#include "scope/resource.h"

using namespace scope;

namespace {

// Flushes at once, so the text is out even when stdout is a buffered pipe or file and the process
// ends abruptly.
void trace(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

template <typename... Args>
void tracef(const char* format, Args... args) {
    std::printf(format, args...);
    std::fflush(stdout);
}

// Sixteen bytes hold the longest 32-bit value, "-2147483648": 11 characters and the terminator.
std::string decimal(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    return buf;
}

// Shares one number space with timers 1 and 2 of AutoSave.h. OnTimer tells timers apart by id
// alone, so a new one needs an unused number.
constexpr int kAveragesTimerId = 0;
constexpr unsigned kAveragesTimerMs = 100;

// Buttons that need a device, enabled while the list has rows.
constexpr int kDeviceButtons[] = {
    IDC_MODE_STOP, IDC_MODE_AMBIENT_IR, IDC_MODE_AMBIENT, IDC_MODE_IR,
    IDC_MODE_PERCENT, IDC_MODE_MAXIMAL_IR, IDC_LED_CHECK, IDC_FILE_REPORT,
    IDC_MODE_LEFT_TILT_PERCENT, IDC_MODE_LEFT_TILT_MAXIMAL, IDC_MODE_RIGHT_TILT_PERCENT,
    IDC_MODE_RIGHT_TILT_MAXIMAL};

// OnInitDialog hides these whatever the application name is, yet they keep their places in the
// enable list, the mode map and the bottom row.
constexpr int kTiltButtons[] = {IDC_MODE_LEFT_TILT_PERCENT, IDC_MODE_LEFT_TILT_MAXIMAL,
                                IDC_MODE_RIGHT_TILT_PERCENT, IDC_MODE_RIGHT_TILT_MAXIMAL};

// Dump Axis radios in value order.
constexpr int kAxisRadios[] = {IDC_AXIS_OT, IDC_AXIS_TL1, IDC_AXIS_TR1, IDC_AXIS_TL2,
                               IDC_AXIS_TR2};
// Parallel to kAxisRadios: HandleCommand uses one index for both, so the two tables must keep the
// same order. The loops over them count to a literal 5.
constexpr int kAxisValues[] = {OT, TL1, TR1, TL2, TR2};

// Entry k belongs to module k + 1, because module 0 means the total. HandleCommand reads
// kMaxModules entries from both the X and the Y table, so neither may be shorter.
constexpr int kXModuleIds[] = {IDC_X_MODULE1, IDC_X_MODULE2, IDC_X_MODULE3, IDC_X_MODULE4,
                               IDC_X_MODULE5, IDC_X_MODULE6, IDC_X_MODULE7, IDC_X_MODULE8,
                               IDC_X_MODULE9, IDC_X_MODULE10};
constexpr int kYModuleIds[] = {IDC_Y_MODULE1, IDC_Y_MODULE2, IDC_Y_MODULE3, IDC_Y_MODULE4,
                               IDC_Y_MODULE5, IDC_Y_MODULE6, IDC_Y_MODULE7, IDC_Y_MODULE8,
                               IDC_Y_MODULE9, IDC_Y_MODULE10};

// Mode buttons and the mode each sends.
struct ModeButton {
    int id;
    int mode;
};
constexpr ModeButton kModeButtonMap[] = {
    {IDC_MODE_STOP, Stop},
    {IDC_MODE_AMBIENT_IR, AmbientIr},
    {IDC_MODE_AMBIENT, Ambient},
    {IDC_MODE_IR, Ir},
    {IDC_MODE_PERCENT, Percent},
    {IDC_MODE_MAXIMAL_IR, MaximalIr},
    {IDC_MODE_LEFT_TILT_PERCENT, LeftTiltPercent},
    {IDC_MODE_LEFT_TILT_MAXIMAL, LeftTiltMaximal},
    {IDC_MODE_RIGHT_TILT_PERCENT, RightTiltPercent},
    {IDC_MODE_RIGHT_TILT_MAXIMAL, RightTiltMaximal}};

// The bottom row of the resized window: x of each button, left to right.
struct RowPlace {
    int id;
    int x;
};
// Steps of 73 leave one pixel between buttons that Layout makes 72 wide. The last mode button ends
// at 672 + 72 = 744, and a gap of 20 sets the LED check apart at 764.
constexpr RowPlace kModeRow[] = {
    {IDC_MODE_STOP, 15},
    {IDC_MODE_AMBIENT_IR, 88},
    {IDC_MODE_AMBIENT, 161},
    {IDC_MODE_IR, 234},
    {IDC_MODE_PERCENT, 307},
    {IDC_MODE_MAXIMAL_IR, 380},
    {IDC_MODE_LEFT_TILT_PERCENT, 453},
    {IDC_MODE_LEFT_TILT_MAXIMAL, 526},
    {IDC_MODE_RIGHT_TILT_PERCENT, 599},
    {IDC_MODE_RIGHT_TILT_MAXIMAL, 672},
    {IDC_LED_CHECK, 764},
    {IDC_FILE_REPORT, 837}};
// The label in front covers 15 to 95, so the first radio starts at 96; steps of 81 leave one pixel
// between radios 80 wide.
constexpr int kAxisRowX[] = {96, 177, 258, 339, 420};

platform::Rect placed(int x, int y, int width, int height) {
    return platform::Rect{x, y, x + width, y + height};
}

}  // namespace

// The callback tests m_bLibLoaded itself, although OnUsbConnect has done so too, because
// RebuildDeviceList uses m_Library without a null check.
CLumivaneDlg::CLumivaneDlg()
    : platform::Dialog(IDD_LUMIVANE_DIALOG), m_DeviceChanges([this](std::uintptr_t count) {
          if (!m_bLibLoaded) return;
          tracef(">>>>>>>> connect = %d\n", static_cast<int>(count));
          RebuildDeviceList(static_cast<int>(count));
      }) {
    // Only prepares the loader. The library is bound later, in OnInitDialog, when the window and
    // its list exist to take the library's messages.
    m_LibraryLoader = vexitra::boundLibraryLoader(boundEntryPointNames());
}

CLumivaneDlg::~CLumivaneDlg() = default;

const std::vector<std::string>& CLumivaneDlg::boundEntryPointNames() {
    static const std::vector<std::string> names = {
        "getDLLVersion",   "allfirmWareParamRequest", "registerVexitraUSBEvent",
        "getUSBConnectCount", "getTouchParam",        "setVexitraMode",
        "getAllTouchParam", "getDeviceinfo",          "getDeviceinfo2",
        "allfirmWareParamSet", "setAllTouchParam",    "setDump",
        "getSysState",     "getSysInfo",              "isDllStart",
        "getDeviceInfoST"};
    return names;
}

// ---------------------------------------------------------------- start-up

bool CLumivaneDlg::OnInitDialog() {
    platform::DialogHost& h = host();
    // The chart objects draw the template's two chart windows.
    h.attachCustomControl(IDC_CHART_X, &m_ChartX);
    h.attachCustomControl(IDC_CHART_Y, &m_ChartY);

    // The ending of the application name decides whether the automatic save is offered. Without it
    // the Dump Axis label and radios are hidden along with the box.
    m_bAutoSaveEnabled = platform::endsInExpertLetter(h.applicationName()) ? 1 : 0;
    if (m_bAutoSaveEnabled) {
        h.show(IDC_AUTO_FILE_SAVE, true);
    } else {
        h.show(IDC_AUTO_FILE_SAVE, false);
        h.show(IDC_DUMP_AXIS_LABEL, false);
        for (int id : kAxisRadios) h.show(id, false);
    }
    for (int id : kTiltButtons) h.show(id, false);

    const platform::Size client = h.clientSize();
    Layout(client.cx, client.cy);

    h.setRange(IDC_YRANGE, 0, 100);
    h.setPos(IDC_YRANGE, 100);
    // The slider, m_YMax and the label must start from the same value, so all three are set to 100
    // here.
    m_YMax = 100;
    ShowYRangeLabel(100);

    const std::string about = h.loadString(IDS_ABOUTBOX);
    if (!about.empty()) h.appendSystemMenuItem(IDM_ABOUTBOX, about);
    h.setWindowIcon(IDR_MAINFRAME);

    // The list is made ready before the library is bound: the library may
    // announce the attached frames while we register.
    h.listSetup(IDC_DEVICE_LIST, platform::rgb(0, 0, 0), platform::rgb(255, 255, 255), false, 0,
                0);
    h.listSetIconImages(IDC_DEVICE_LIST, IDI_DEVICE, 54, 25);
    // The column order is part of the data path: SelectDevice reads the cell counts back from
    // columns 1 and 2, and the file names come from the text in column 0.
    h.listAddColumn(IDC_DEVICE_LIST, 0, "U", 2);
    h.listAddColumn(IDC_DEVICE_LIST, 1, "X", 2);
    h.listAddColumn(IDC_DEVICE_LIST, 2, "Y", 2);

    if (!m_bLibLoaded) {
        if (!LoadDeviceLibrary()) {
            h.messageBox("Load Dll fail", h.applicationName(), platform::kMbOk);
            // The return after this call keeps the timers from being started without a library,
            // should exitProcess come back.
            h.exitProcess(0);
            return true;
        }
        trace(">>>>>Load Dll success\n");
    }

    h.setTimer(kAveragesTimerId, kAveragesTimerMs);
    // Ticks once a second, so the minute 23:00 offers about 60 chances to start the daily save;
    // the trigger accepts one per date.
    h.setTimer(kDailySaveTimerId, kAutoSaveTimerMs);
    ShowOnlyTotalButtons();
    return true;
}

int CLumivaneDlg::LoadDeviceLibrary() {
    // The flag is set from a callback, not from the result, because OnUsbConnect drops a count
    // that arrives while it is still 0, and the library may announce frames during registration.
    return vexitra::LoadDeviceLibrary(host(), m_LibraryLoader, m_Library,
                                      [this] { m_bLibLoaded = 1; });
}

bool CLumivaneDlg::OnSysCommand(int command) {
    if (command != IDM_ABOUTBOX) return false;
    CAboutDlg about;
    host().runModal(about);
    return true;
}

// ---------------------------------------------------------------- shutdown

void CLumivaneDlg::OnDestroy() {
    platform::DialogHost& h = host();
    if (m_Library) {
        const int r = m_Library->setDump(0, 0);
        m_LastDumpCode = 0;
        // The library is still streaming while it refuses the stop; keep it
        // loaded rather than pull its code from under its own threads.
        if (r == 0) {
            m_Library.reset();
            // With the flag down, OnUsbConnect ignores late connect messages. After a refused stop
            // it stays 1, matching the library that is still loaded.
            m_bLibLoaded = 0;
        }
    }
    m_LastDumpCode = 0;
    h.killTimer(kAveragesTimerId);
    h.killTimer(kDailySaveTimerId);
    // Swapping with an empty temporary releases the memory, which clear() need not do.
    std::vector<unsigned>().swap(m_XModuleSizes);
    std::vector<unsigned>().swap(m_YModuleSizes);
    std::vector<int>().swap(m_CollectX);
    std::vector<int>().swap(m_CollectY);
}

// ---------------------------------------------------------------- messages

void CLumivaneDlg::OnLibraryMessage(unsigned message, std::uintptr_t wparam) {
    switch (message) {
    case vexitra::kMsgTouchParam:
        if (m_bLibLoaded) trace(">>>>> m_SystemParameter");
        break;
    case vexitra::kMsgUsbConnect:
        OnUsbConnect(wparam);
        break;
    case vexitra::kMsgDump:
        OnReadDump(wparam);
        break;
    case vexitra::kMsgUnused505:
        if (m_bLibLoaded) trace("-------------OnReadDeviceInfo\n");
        break;
    default:
        break;
    }
}

void CLumivaneDlg::OnUsbConnect(std::uintptr_t count) {
    // The list is not rebuilt directly here: a rebuild deletes every row, while SelectDevice
    // counts on its row staying valid. OnCommand and OnNotify hold a Handler on this same gate
    // while they work.
    if (m_bLibLoaded) m_DeviceChanges.notice(count);
}

void CLumivaneDlg::OnCommand(int id, int code) {
    // Has to be a named object: it then lives until HandleCommand is done, whichever return that
    // takes, whereas an unnamed temporary would be gone at the end of this statement.
    const vexitra::DeviceChangeGate::Handler running(m_DeviceChanges);
    HandleCommand(id, code);
}

// Looks the id up in the tables first, then in the switch; what matches neither goes to the base
// class. The notification code is not tested for the ids handled here.
void CLumivaneDlg::HandleCommand(int id, int code) {
    for (const ModeButton& b : kModeButtonMap) {
        if (b.id == id) {
            SetScopeMode(b.mode);
            return;
        }
    }
    // The handlers count modules from 1, so IDC_X_MODULE3, found at k = 2, calls
    // OnXModuleButton(3).
    for (int k = 0; k < kMaxModules; ++k) {
        if (kXModuleIds[k] == id) {
            OnXModuleButton(k + 1);
            return;
        }
        if (kYModuleIds[k] == id) {
            OnYModuleButton(k + 1);
            return;
        }
    }
    for (int a = 0; a < 5; ++a) {
        if (kAxisRadios[a] == id) {
            OnDumpAxis(kAxisValues[a]);
            return;
        }
    }
    switch (id) {
    case IDC_X_TOTAL:
        OnXModuleButton(0);
        return;
    case IDC_Y_TOTAL:
        OnYModuleButton(0);
        return;
    case IDC_FILTER:
        ToggleFilter();
        return;
    case IDC_CAPTURE1:
        ToggleCapture1();
        return;
    case IDC_CAPTURE2:
        ToggleCapture2();
        return;
    case IDC_BAR:
        CycleBarState();
        return;
    case IDC_LED_CHECK:
        OnLedCheck();
        return;
    case IDC_FILE_REPORT:
        OnFileReport();
        return;
    case IDC_AUTO_FILE_SAVE:
        OnAutoFileSave();
        return;
    default:
        platform::Dialog::OnCommand(id, code);
        return;
    }
}

void CLumivaneDlg::OnNotify(int id, int code, int item) {
    // Only a click that hits a row selects a device; moving the selection
    // with the keyboard leaves the selected device's state as it is.
    if (id == IDC_DEVICE_LIST && code == platform::kNotifyClick && item >= 0) {
        const vexitra::DeviceChangeGate::Handler running(m_DeviceChanges);
        SelectDevice();
    }
}

void CLumivaneDlg::OnTimer(int id) {
    switch (id) {
    case kAveragesTimerId:
        ShowAverages();
        return;
    case kDailySaveTimerId:
        // The trigger is asked only after the box and the list have passed, so a tick with an
        // empty list does not use up the date: a frame listed at 23:00:20 still gets its save on
        // the next tick.
        OnDailySaveTimer(*this, host(), m_DailyTrigger, IDC_DEVICE_LIST, IDC_AUTO_FILE_SAVE,
                         LocalTimeNow());
        return;
    case kAutoSaveTimerId:
        OnAutoSaveTimer();
        return;
    default:
        return;
    }
}

void CLumivaneDlg::OnHScroll(int id, int code, int position) {
    if (id == IDC_YRANGE) SetYMax(code, position);
}

void CLumivaneDlg::OnSize(int cx, int cy) { Layout(cx, cy); }

// ---------------------------------------------------------------- device list

void CLumivaneDlg::RebuildDeviceList(int count) {
    platform::DialogHost& h = host();
    h.listDeleteAll(IDC_DEVICE_LIST);
    char name[vexitra::kDeviceTextSize] = {};
    char version[vexitra::kDeviceTextSize] = {};
    // The library's index i and the list row part ways once a boot loader is skipped: with one at
    // index 1 of three devices, index 2 lands in row 1. Later code must therefore address a device
    // by the handle kept as row data, not by its row number.
    for (int i = 0; i < count; ++i) {
        int devicetype = 0;
        int usbindexNo = 0;
        m_Library->getDeviceinfo(i, name, version, &devicetype, &usbindexNo);
        int x = 0;
        int y = 0;
        // Nonzero means success here, while OnDestroy takes 0 from setDump as success. On failure
        // both counts stay 0, so the previous device's numbers left in the shared member are not
        // shown.
        if (m_Library->getDeviceInfoST(i, &m_DeviceInfoST) != 0) {
            x = m_DeviceInfoST.XCellCount;
            y = m_DeviceInfoST.YCellCount;
        }
        const std::string nameText = vexitra::fieldText(name, sizeof name);
        const std::string versionText = vexitra::fieldText(version, sizeof version);
        tracef(">>>>>>>>>>Name=%s  Ver=%s  devicetype=%d, usbindexNo=%d\n", nameText.c_str(),
               versionText.c_str(), devicetype, usbindexNo);
        // Skipped after the trace, so a boot loader appears in the output but gets no row.
        if (devicetype == vexitra::kDeviceTypeBootLoader) continue;
        const int row = h.listInsertRow(IDC_DEVICE_LIST, h.listRowCount(IDC_DEVICE_LIST),
                                        nameText, 0);
        h.listSetCell(IDC_DEVICE_LIST, row, 1, decimal(x));
        h.listSetCell(IDC_DEVICE_LIST, row, 2, decimal(y));
        h.listSetRowData(IDC_DEVICE_LIST, row, usbindexNo);
    }
    const bool any = h.listRowCount(IDC_DEVICE_LIST) > 0;
    // Runs after each rebuild, so the buttons are also disabled again when the last device goes.
    for (int id : kDeviceButtons) h.enable(id, any);
}

// Returns the marked row, or -1 without one. In that case *handle is left untouched, so callers
// set it beforehand; a null handle asks for the row only.
int CLumivaneDlg::SelectedHandle(int* handle) const {
    const int mark = host().listSelectionMark(IDC_DEVICE_LIST);
    if (mark < 0) return -1;
    if (handle != nullptr) *handle = static_cast<int>(host().listRowData(IDC_DEVICE_LIST, mark));
    return mark;
}

void CLumivaneDlg::SelectDevice() {
    platform::DialogHost& h = host();
    // The mode is stopped before the device is queried and its settings change, and AmbientIr is
    // started only at the end. The two pauses make a selection take at least a second.
    SetScopeMode(Stop);
    h.pause(500);
    // Cleared first, so nothing of the previously selected device remains when no row is marked or
    // the query fails.
    m_SysInfo = vexitra::SysInfo{};
    std::string section;
    int handle = 0;
    const int mark = SelectedHandle(&handle);
    const ScopeSettingsFile settings(*this);
    if (mark >= 0) {
        const int x = std::atoi(h.listCell(IDC_DEVICE_LIST, mark, 1).c_str());
        const int y = std::atoi(h.listCell(IDC_DEVICE_LIST, mark, 2).c_str());
        section = DeviceSectionName(h.listCell(IDC_DEVICE_LIST, mark, 0));
        m_SysInfo.X_CELL_SIZE = static_cast<std::uint16_t>(x);
        m_SysInfo.Y_CELL_SIZE = static_cast<std::uint16_t>(y);
        // Writing precedes the ReadDeviceIni below, so what the device has just reported is what
        // gets read back. Without an answer, the section is read as it already stands.
        if (m_Library->getSysInfo(handle, &m_SysInfo) != 0) settings.WriteDeviceIni(section, *this);
    }
    settings.ReadDeviceIni(section, *this);
    BuildModuleTables();
    m_CollectX.clear();
    m_CollectY.clear();
    OnXModuleButton(0);
    OnYModuleButton(0);
    h.pause(500);
    SetScopeMode(AmbientIr);
    CheckAxisRadio(IDC_AXIS_OT);
    m_DumpAxis = OT;
}

void CLumivaneDlg::CheckAxisRadio(int id) {
    for (int radio : kAxisRadios) host().setChecked(radio, radio == id);
}

void CLumivaneDlg::OnDumpAxis(int axis) {
    m_DumpAxis = axis;
    // Tilt modes carry no axis bits; the others are asked again with the new axis.
    if (m_ScopeMode >= Stop && m_ScopeMode <= MaximalIr) SetScopeMode(m_ScopeMode);
}

// ---------------------------------------------------------------- LED check, reports

void CLumivaneDlg::OnLedCheck() { OnLedCheckButton(*this, host(), IDC_DEVICE_LIST); }

void CLumivaneDlg::OnFileReport() {
    WriteReport(*this, host(), IDC_DEVICE_LIST, IDC_LOG, LocalTimeNow());
}

void CLumivaneDlg::OnAutoFileSave() {
    OnAutoFileSaveClicked(*this, host(), IDC_DEVICE_LIST, IDC_AUTO_FILE_SAVE);
}

void CLumivaneDlg::OnAutoSaveTimer() {
    platform::DialogHost& h = host();
    // With two rows the ticks go: send row 1, arm row 1, send row 0, arm row 0; the fifth kills
    // the timer and returns Finished, for which nothing is left to do here.
    const AutoSaveAction action = AutoSaveTimerStep(*this, h);
    if (action.kind == AutoSaveAction::SendMaximal) {
        const int handle = static_cast<int>(h.listRowData(IDC_DEVICE_LIST, action.row));
        CheckAxisRadio(IDC_AXIS_OT);
        m_DumpAxis = OT;
        // Goes to the handle of the visited row, not to the selected device, and bypasses
        // SetScopeMode so that the user's mode and its buttons stay as they are.
        SendDump(handle, OT | MaximalIr);
        m_LastDumpCode = MaximalIr;
        tracef("usbindexNo => %d\n", handle);
    } else if (action.kind == AutoSaveAction::ArmCollection) {
        const std::string section =
            DeviceSectionName(h.listCell(IDC_DEVICE_LIST, action.row, 0));
        // Loads the settings of the visited device in place of the selected one's, so that the
        // collection uses the right section.
        ScopeSettingsFile(*this).ReadDeviceIni(section, *this);
        OnXModuleButton(0);
        OnYModuleButton(0);
        m_CollectX.clear();
        m_CollectY.clear();
        // Stored one higher than the row, so that 0 can mean that no save is armed;
        // WriteAutoSaveFile subtracts the 1 again. Row 0 gives a file name ending in "_1.txt". It
        // is set after the collections are emptied, so the save starts without old cells.
        m_FileSaveIndex = action.row + 1;
        tracef("m_FileSaveIndex => %d\n", m_FileSaveIndex);
    }
}

// ---------------------------------------------------------------- layout

void CLumivaneDlg::Layout(int cx, int cy) {
    // Below 800 by 500, as when the window is minimized, all controls keep their last places; this
    // also keeps the log's height from being worked out from a tiny cy.
    if (cy < 500 || cx < 800) return;
    platform::DialogHost& h = host();
    for (int id : {IDC_GROUP_X, IDC_GROUP_Y, IDC_CHART_X, IDC_CHART_Y, IDC_LOG}) {
        const platform::Rect r = h.controlRect(id);
        // The log ends 150 above the bottom edge, clear of the rows below. With cy = 700 and its
        // top at 400 it is 150 high and ends at 550; the axis row follows at 570, the buttons at
        // 600 to 670 and the rights notice at 680.
        const int height = id == IDC_LOG ? cy - r.top - 150 : r.height();
        h.moveControl(id, placed(r.left, r.top, cx - 20, height));
    }
    for (auto [id, chart] : {std::pair<int, CRealTimeChart*>{IDC_CHART_X, &m_ChartX},
                             std::pair<int, CRealTimeChart*>{IDC_CHART_Y, &m_ChartY}}) {
        // Done after the moves, so that the charts are laid out for their new size before they are
        // drawn again.
        chart->UpdateLayout();
        h.redrawControl(id, true);
        chart->RefreshChart(false);
    }
    h.moveControl(IDC_DUMP_AXIS_LABEL, placed(15, cy - 130, 80, 20));
    for (int a = 0; a < 5; ++a) h.moveControl(kAxisRadios[a], placed(kAxisRowX[a], cy - 130, 80, 20));
    for (const RowPlace& p : kModeRow) h.moveControl(p.id, placed(p.x, cy - 100, 72, 70));
    h.moveControl(IDC_RIGHTS, placed(10, cy - 20, 500, 20));
    h.invalidate();
}
