/*
 * Lists the attached frames, shows the touch parameters of one of them and sends edited ones back.
 * A connect notice goes through m_DeviceChanges to RefreshDeviceList, which fills the list and
 * selects row 0. SelectFrame then asks for that frame's parameters, which come back as a separate
 * message that ReceiveTouchParam copies into m_Param, the working block shared by the panel
 * handlers and the board. Panel commands change only that block; OnApply hands it to the library.
 * Each list row carries the frame's usb index as row data, which ties the row to its frame.
 */
#include "controller/VexitraControllerDlg.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "controller/AboutDlg.h"
#include "controller/DisplaySetDlg.h"
#include "controller/DrawBoardDlg.h"
#include "controller/OsVersionInfo.h"
#include "controller/RadioGroup.h"
#include "controller/resource.h"
#include "devicelib/MessageIds.h"
#include "devicelib/TextConversions.h"

using vexitra::TouchParam;

using controller::checkRadio;
using controller::indexIn;

namespace {

// fmt must consume exactly one int. Output longer than 63 characters is cut, which a plain "%d"
// never reaches.
std::string format(const char* fmt, int a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

// Flushed on every call, so a line shows up at once even when stdout is buffered into a pipe or
// file.
void trace(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Radio groups of the panel, in value order.
const int kTouchModeRadios[] = {IDC_MODE_AUTO, IDC_MODE_STYLUS, IDC_MODE_VEXITRA, IDC_MODE_MOUSE,
                                IDC_MODE_MAC_MOUSE};
// The position is the stored value, and the field counts "off": MouseReportOff 0 is
// IDC_MOUSE_REPORT_ON, 1 is IDC_MOUSE_REPORT_OFF.
const int kMouseReportRadios[] = {IDC_MOUSE_REPORT_ON, IDC_MOUSE_REPORT_OFF};
const int kRightClickRadios[] = {IDC_RCLICK_DISABLE, IDC_RCLICK_LONG_DOWN, IDC_RCLICK_TWO_POINT};
const int kTouchActionRadios[] = {IDC_ACTION_TOUCH_ONLY, IDC_ACTION_DRAWING};
const int kRotationRadios[] = {IDC_ROTATION_0, IDC_ROTATION_90, IDC_ROTATION_180,
                               IDC_ROTATION_270};
// Used only to display TouchOff. Clicks on these two go through the switch in OnCommand, because
// turning touch off shows a message first.
const int kTouchOnOffRadios[] = {IDC_TOUCH_ON, IDC_TOUCH_OFF};

// True for the corners 0, 0 and kDeviceUnitMax, kDeviceUnitMax, the same four values OnReset
// writes. Calibration and touch area setting start only from this state.
bool isFullTouchArea(const TouchParam& p) {
    return p.TouchArea[0] == 0 && p.TouchArea[1] == 0 && p.TouchArea[2] == vexitra::kDeviceUnitMax &&
           p.TouchArea[3] == vexitra::kDeviceUnitMax;
}

// OnDefaultSetting and OnReset leave m_Param alone unless it carries this marker.
bool hasMarker(const TouchParam& p) { return p.ValidMarker == vexitra::kTouchParamValidMarker; }

// The "Y" is more than display text: the calibration and drawing commands read it back from list
// column 3 and compare it, so changing it here means changing it there.
const char* yesNo(int v) { return v != 0 ? "Y" : "N"; }

}  // namespace

CVexitraControllerDlg::CVexitraControllerDlg()
    : platform::Dialog(IDD_VEXITRACONTROLLER_DIALOG),
      m_DeviceChanges([this](std::uintptr_t count) {
          // Checked when the change is carried out, not when it is noticed: a change that waited
          // behind a handler may come after OnDestroy has released m_Library.
          if (m_bLibLoaded) RefreshDeviceList(static_cast<int>(count));
      }) {
    // Only the default; setLibraryLoader can replace it until OnInitDialog uses it.
    m_LibraryLoader = vexitra::boundLibraryLoader(boundEntryPointNames());
}

CVexitraControllerDlg::~CVexitraControllerDlg() = default;

const std::vector<std::string>& CVexitraControllerDlg::boundEntryPointNames() {
    static const std::vector<std::string> names = {
        "getDLLVersion",  "registerVexitraUSBEvent", "getUSBConnectCount", "getTouchParam",
        "setVexitraMode", "getAllTouchParam",        "getDeviceinfo",      "getDeviceinfo2",
        "allfirmWareParamSet", "setAllTouchParam",   "getHostConfig",      "setHostConfig",
        "getSysInfo"};
    return names;
}

// Raising the flag keeps OnInitDialog from overwriting a version that was set beforehand.
void CVexitraControllerDlg::setOsVersion(const platform::OsVersion& version) {
    m_OsVersion = version;
    m_bOsVersionKnown = true;
}

void CVexitraControllerDlg::showMessage(const std::string& text) {
    host().messageBox(text, host().applicationName(), platform::kMbOk);
}

// ---------------------------------------------------------------- start-up

bool CVexitraControllerDlg::OnInitDialog() {
    platform::DialogHost& h = host();
    const std::string about = h.loadString(IDS_ABOUTBOX);
    if (!about.empty()) h.appendSystemMenuItem(IDM_ABOUTBOX, about);
    h.setWindowIcon(IDR_MAINFRAME);

    // Decided from the application name before the pin checkbox is shown or hidden below.
    // ReceiveTouchParam and OnApply test the flag as well, so a hidden checkbox has no effect.
    m_bFixEnabled = platform::endsInExpertLetter(h.applicationName()) ? 1 : 0;
    if (!m_bOsVersionKnown) setOsVersion(platform::queryOsVersion());

    // The list and the panel are made ready before the library is bound: the
    // library may announce the attached frames while we register, and that
    // announcement must find a finished list.
    h.listSetup(IDC_DEVICE_LIST, platform::rgb(255, 255, 255), platform::rgb(0, 0, 0), true,
                IDI_DEVICE, 25);
    struct Column {
        const char* title;
        int width;
    };
    // The order is fixed by the cell numbers in RefreshDeviceList, and columns 1, 2 and 3 are also
    // read back by the commands. A new column needs a matching cell there and a new loop bound
    // below.
    static const Column columns[] = {{"U", 30},           {"Device Name", 150}, {"F/W Ver", 50},
                                     {"MouseEmul Enable", 30}, {"Tuio Enable", 30},
                                     {"Display No", 30},  {"Resolution", 80},   {"Origin", 80},
                                     {"Rotation", 30},    {"USB Port", 150}};
    for (int c = 0; c < 10; ++c) h.listAddColumn(IDC_DEVICE_LIST, c, columns[c].title, columns[c].width);

    h.show(IDC_DEFAULT_SETTING, true);
    // These are hidden but stay in the radio tables, so positions keep matching values: TouchMode
    // 3 still means IDC_MODE_MOUSE although IDC_MODE_VEXITRA before it is not visible.
    for (int id : {IDC_MODE_MAC_MOUSE, IDC_MAC_USAGE, IDC_MODE_VEXITRA, IDC_MOUSE_REPORT_OFF,
                   IDC_MOUSE_REPORT_ON, IDC_MOUSE_REPORT_LABEL, IDC_RCLICK_TWO_POINT})
        h.show(id, false);
    h.show(IDC_PARAM_FIX, m_bFixEnabled != 0);
    // m_Param holds no frame's values yet, so the panel stays unusable until a block has arrived.
    EnableParameterControls(false);

    if (!m_bLibLoaded && !LoadDeviceLibrary()) {
        showMessage("Load Dll fail");
        h.exitProcess(0);
        return true;
    }
    return true;
}

int CVexitraControllerDlg::LoadDeviceLibrary() {
    // The callback is the one place that sets m_bLibLoaded to 1. OnLibraryMessage drops whatever
    // comes earlier, so an announcement made during registration counts only once the callback has
    // run.
    return vexitra::LoadDeviceLibrary(host(), m_LibraryLoader, m_Library,
                                      [this] { m_bLibLoaded = 1; });
}

void CVexitraControllerDlg::OnDestroy() {
    // Lowered before the release, so a notice or a waiting device change that arrives from here on
    // is ignored instead of reaching a null m_Library.
    m_bLibLoaded = 0;
    m_Library.reset();
}

bool CVexitraControllerDlg::OnSysCommand(int command) {
    if (command != IDM_ABOUTBOX) return false;
    CAboutDlg about;
    host().runModal(about);
    return true;
}

int CVexitraControllerDlg::OsVersionCode() const { return controller::osVersionCode(m_OsVersion); }

std::string CVexitraControllerDlg::OsVersionName() const {
    return controller::osVersionName(OsVersionCode());
}

// ---------------------------------------------------------------- library messages

void CVexitraControllerDlg::OnLibraryMessage(unsigned message, std::uintptr_t wparam) {
    if (!m_bLibLoaded) return;
    if (message == vexitra::kMsgUsbConnect) OnUsbConnect(wparam);
    else if (message == vexitra::kMsgTouchParam) OnSystemParameter(wparam);
}

// Not a direct call to RefreshDeviceList: the gate holds the change back while a command or click
// handler is running.
void CVexitraControllerDlg::OnUsbConnect(std::uintptr_t count) { m_DeviceChanges.notice(count); }

void CVexitraControllerDlg::OnSystemParameter(std::uintptr_t block) {
    // The message parameter is the address of a TouchParam. The block is copied during this call
    // and the pointer is not kept.
    ReceiveTouchParam(reinterpret_cast<const TouchParam*>(block));
}

// ---------------------------------------------------------------- device list

void CVexitraControllerDlg::RefreshDeviceList(int count) {
    platform::DialogHost& h = host();
    EnableParameterControls(false);
    h.listDeleteAll(IDC_DEVICE_LIST);
    char name[vexitra::kDeviceTextSize] = {};
    char version[vexitra::kDeviceTextSize] = {};
    for (int i = 0; i < count; ++i) {
        int devicetype = 0;
        int usbindexNo = 0;
        m_Library->getDeviceinfo(i, name, version, &devicetype, &usbindexNo);
        // A skipped frame makes rows and device numbers drift apart: if device 1 of 0, 1, 2 is in
        // this state, device 2 lands in row 1. The row number is therefore taken from the list,
        // not from i.
        if (devicetype == vexitra::kDeviceTypeBootLoader) continue;
        // Created anew for each frame, so a call that fills nothing cannot leave the previous
        // frame's settings in this row.
        vexitra::HostConfig config{};
        m_Library->getHostConfig(usbindexNo, &config);

        const int row = h.listInsertRow(IDC_DEVICE_LIST, h.listRowCount(IDC_DEVICE_LIST),
                                        format("%d", usbindexNo), 0);
        char buf[64];
        h.listSetCell(IDC_DEVICE_LIST, row, 1, vexitra::fieldText(name, sizeof name));
        h.listSetCell(IDC_DEVICE_LIST, row, 2, vexitra::fieldText(version, sizeof version));
        h.listSetCell(IDC_DEVICE_LIST, row, 3, yesNo(config.MouseEmulation));
        h.listSetCell(IDC_DEVICE_LIST, row, 4, yesNo(config.TuioMode));
        h.listSetCell(IDC_DEVICE_LIST, row, 5, format("%d", config.DisplayNo));
        // Two ints and the separator take at most 25 characters, so buf has ample room here and
        // for the origin.
        std::snprintf(buf, sizeof buf, "%d x %d", config.ResolutionX, config.ResolutionY);
        h.listSetCell(IDC_DEVICE_LIST, row, 6, buf);
        std::snprintf(buf, sizeof buf, "%d , %d", config.OriginX, config.OriginY);
        h.listSetCell(IDC_DEVICE_LIST, row, 7, buf);
        // The configuration counts quarter turns, so 3 is shown as 270.
        h.listSetCell(IDC_DEVICE_LIST, row, 8, format("%d", config.Rotation * 90));
        h.listSetCell(IDC_DEVICE_LIST, row, 9,
                      vexitra::fieldText(config.UsbPort, sizeof config.UsbPort));
        // Later handlers find the frame through this value, never through the row number or the
        // text in column 0.
        h.listSetRowData(IDC_DEVICE_LIST, row, usbindexNo);
    }
    // SelectFrame is called directly because OnNotify reacts to clicks only. With no rows left the
    // panel simply stays disabled.
    if (h.listRowCount(IDC_DEVICE_LIST) > 0) {
        h.listSelectRow(IDC_DEVICE_LIST, 0);
        h.setFocus(IDC_DEVICE_LIST);
        SelectFrame(0);
    }
}

void CVexitraControllerDlg::OnNotify(int id, int code, int item) {
    if (id == IDC_DEVICE_LIST && code == platform::kNotifyClick && item >= 0) {
        // Keeps the list from being rebuilt during the pause in SelectFrame, which would make item
        // point at another frame.
        const vexitra::DeviceChangeGate::Handler running(m_DeviceChanges);
        SelectFrame(item);
    }
}

void CVexitraControllerDlg::SelectFrame(int row) {
    platform::DialogHost& h = host();
    const int usbindexNo = static_cast<int>(h.listRowData(IDC_DEVICE_LIST, row));
    // Must be set before the request: ReceiveTouchParam copies it to m_ParamUsbIndex, and a late
    // assignment would credit the reply to the frame selected before.
    m_RequestedUsbIndex = usbindexNo;
    m_Library->getAllTouchParam(usbindexNo);
    // The parameters are not returned by the call above; they arrive as a message while this pause
    // lets notices in. Without it the check below would run before the reply.
    h.pause(500);
    if (!m_bParamReceived) {
        EnableParameterControls(false);
        return;
    }
    // A result of 0 is only traced; the panel is shown all the same, since it is filled from
    // m_Param and not from m_SysInfo.
    if (m_Library->getSysInfo(usbindexNo, &m_SysInfo) == 0) trace("pGetSysInfo fail!\n");
    ShowCustomVariables();
}

// ---------------------------------------------------------------- parameter panel

void CVexitraControllerDlg::showTouchParamInRadios() {
    platform::DialogHost& h = host();
    // Each value is used as a position in its table, so RightClickMode 2 stands for
    // IDC_RCLICK_TWO_POINT.
    checkRadio(h, kTouchModeRadios, m_Param.TouchMode);
    checkRadio(h, kMouseReportRadios, m_Param.MouseReportOff);
    checkRadio(h, kRightClickRadios, m_Param.RightClickMode);
    // Every nonzero action counts as drawing, so a value above 1 still finds a radio button.
    checkRadio(h, kTouchActionRadios, m_Param.TouchAction != 0 ? 1 : 0);
    checkRadio(h, kRotationRadios, m_Param.Rotation);
    checkRadio(h, kTouchOnOffRadios, m_Param.TouchOff);
}

void CVexitraControllerDlg::ReceiveTouchParam(const TouchParam* block) {
    if (!m_bLibLoaded || block == nullptr) return;
    platform::DialogHost& h = host();
    // While pinned, the incoming values are dropped and the snapshot from OnParamFix takes their
    // place; m_bMacUsage keeps its last state.
    if (m_bFixEnabled && h.isChecked(IDC_PARAM_FIX)) {
        m_Param = m_FixedParam;
    } else {
        // Copies the full structure, so block must point to a complete TouchParam.
        std::memcpy(&m_Param, block, sizeof m_Param);
        // TouchMode packs two things: the units digit is the mode and the tens carry the Mac flag.
        // 13 becomes mode 3 with Mac usage on; OnApply joins them again.
        m_Param.TouchMode = static_cast<std::uint8_t>(block->TouchMode % 10);
        m_bMacUsage = block->TouchMode / 10 != 0;
    }
    // The index is the one last asked for, not something read from the block. OnApply compares it
    // with the selected row.
    m_ParamUsbIndex = m_RequestedUsbIndex;
    h.setChecked(IDC_MAC_USAGE, m_bMacUsage);
    m_bParamReceived = true;

    showTouchParamInRadios();
    h.setText(IDC_OBJECT_MIN, format("%d", m_Param.TouchObjectMin));
    // One character allows 0 to 9; the three allowed for the maximum reach 999.
    h.setTextLimit(IDC_OBJECT_MIN, 1);
    h.setText(IDC_OBJECT_MAX, format("%d", m_Param.TouchObjectMax));
    h.setTextLimit(IDC_OBJECT_MAX, 3);
}

namespace {

// The controls that belong to each custom variable a frame may support: made
// usable (enabled, or for the invalidation time shown) only when its bit is set.
struct MaskedControls {
    unsigned bit;
    std::vector<int> enabled;
    std::vector<int> shown;
};
const MaskedControls kMaskedControls[] = {
    {vexitra::USE_CLICK_POIN_TMODIFY, {IDC_CLICK_CORRECTION_LABEL, IDC_CLICK_CORRECTION}, {}},
    {vexitra::USE_MOUSE_OVER_DELAY, {IDC_MOUSE_OVER_DELAY}, {}},
    {vexitra::USE_OBSTACLE_SCANTIME, {},
     {IDC_INVALIDATION_LABEL, IDC_INVALIDATION_HINT, IDC_INVALIDATION_TIME}},
    {vexitra::USE_AMBIENT_SKIP, {IDC_AMBIENT_SKIP}, {}},
    {vexitra::USE_MAC_YOSEMITY, {IDC_MAC_YOSEMITY}, {}},
};

// Frames of variant 30 have no touch object size setting.
const int kObjectSizeControls[] = {IDC_OBJECT_MIN, IDC_OBJECT_MAX, IDC_OBJECT_MIN_LABEL,
                                   IDC_OBJECT_MAX_LABEL, IDC_OBJECT_UNIT_LABEL};

}  // namespace

void CVexitraControllerDlg::ShowCustomVariables() {
    platform::DialogHost& h = host();
    // Only variables whose bit is set are written to the panel. The controls of the others keep
    // their old content.
    const unsigned mask = m_Param.CustVarMask;
    char line[160];
    if (mask & vexitra::USE_CLICK_POIN_TMODIFY) {
        h.setText(IDC_CLICK_CORRECTION, format("%d", m_Param.CvClickCorrection));
        // Two characters keep typed values at 99 or below, which fits the byte that OnApply
        // parses.
        h.setTextLimit(IDC_CLICK_CORRECTION, 2);
        std::snprintf(line, sizeof line,
                      "[Control] CustVarMask -> %02X CvClickCorrection = %d USE_CLICK_POIN_TMODIFY\n",
                      mask, m_Param.CvClickCorrection);
        trace(line);
    }
    if (mask & vexitra::USE_MOUSE_OVER_DELAY) {
        h.setChecked(IDC_MOUSE_OVER_DELAY, m_Param.CvMouseOverDelay != 0);
        std::snprintf(line, sizeof line,
                      "[Control] CustVarMask -> %02X CvMouseOverDelay = %d USE_MOUSE_OVER_DELAY\n",
                      mask, m_Param.CvMouseOverDelay);
        trace(line);
    }
    if (mask & vexitra::USE_OBSTACLE_SCANTIME) {
        h.setText(IDC_INVALIDATION_TIME, format("%d", m_Param.CvTouchInvalidationTime));
        h.setTextLimit(IDC_INVALIDATION_TIME, 2);
        std::snprintf(
            line, sizeof line,
            "[Control] CustVarMask -> %02X CvTouchInvalidationTime = %d USE_OBSTACLE_SCANTIME\n",
            mask, m_Param.CvTouchInvalidationTime);
        trace(line);
    }
    if (mask & vexitra::USE_AMBIENT_SKIP) {
        h.setChecked(IDC_AMBIENT_SKIP, m_Param.CvAmbientSkip != 0);
        std::snprintf(line, sizeof line,
                      "[Control] CustVarMask -> %02X CvAmbientSkip = %d USE_AMBIENT_SKIP\n", mask,
                      m_Param.CvAmbientSkip);
        trace(line);
    }
    if (mask & vexitra::USE_MAC_YOSEMITY) {
        h.setChecked(IDC_MAC_YOSEMITY, m_Param.CvMacYosemity != 0);
        std::snprintf(line, sizeof line,
                      "[Control] CustVarMask -> %02X CvMacYosemity = %d USE_MAC_YOSEMITY\n", mask,
                      m_Param.CvMacYosemity);
        trace(line);
    }
    h.show(IDC_DEFAULT_SETTING, true);
    // Enabling the supported variables and the object size controls is the
    // panel's own rule; it is applied once, here.
    EnableParameterControls(true);
}

void CVexitraControllerDlg::EnableParameterControls(bool e) {
    platform::DialogHost& h = host();
    // IDC_APPLY, IDC_EDIT and IDC_DELETE are not in this list and stay clickable, so their
    // handlers check for a selected row themselves.
    for (int id : {IDC_MOUSE_REPORT_ON, IDC_MOUSE_REPORT_OFF, IDC_ROTATION_0, IDC_ROTATION_90,
                   IDC_ROTATION_180, IDC_ROTATION_270, IDC_RCLICK_DISABLE, IDC_RCLICK_LONG_DOWN,
                   IDC_RCLICK_TWO_POINT, IDC_ACTION_TOUCH_ONLY, IDC_ACTION_DRAWING, IDC_MODE_AUTO,
                   IDC_MODE_STYLUS, IDC_MODE_VEXITRA, IDC_MODE_MOUSE, IDC_MODE_MAC_MOUSE,
                   IDC_TOUCH_ON, IDC_TOUCH_OFF, IDC_CALIBRATION, IDC_TOUCH_AREA, IDC_RESET,
                   IDC_DEFAULT_SETTING, IDC_MAC_YOSEMITY})
        h.enable(id, e);
    // Enabling depends on the mask and variant in m_Param, so the frame's block has to be in place
    // before a call with true.
    const unsigned mask = m_Param.CustVarMask;
    if (e) {
        for (const MaskedControls& variable : kMaskedControls) {
            if ((mask & variable.bit) == 0) continue;
            for (int id : variable.enabled) h.enable(id, true);
            for (int id : variable.shown) h.show(id, true);
        }
        // Skips only the object size controls, so code that enables anything else belongs above
        // this return.
        if (m_Param.VariantCode == 30) return;
        for (int id : kObjectSizeControls) h.enable(id, true);
    } else {
        // Switching off ignores the mask, because m_Param may still hold the block of an earlier
        // frame or none at all.
        for (const MaskedControls& variable : kMaskedControls) {
            for (int id : variable.enabled) h.enable(id, false);
            for (int id : variable.shown) h.show(id, false);
        }
        for (int id : kObjectSizeControls) h.enable(id, false);
    }
}

// ---------------------------------------------------------------- commands

void CVexitraControllerDlg::OnCommand(int id, int code) {
    // Declared first so that it covers every return below, including the time spent in message
    // boxes and modal dialogs.
    const vexitra::DeviceChangeGate::Handler running(m_DeviceChanges);
    // indexIn gives the position in the table, which is the value to store, and a negative number
    // when id is not in it. IDC_MODE_MOUSE gives 3, IDC_ROTATION_90 gives 1.
    if (const int mode = indexIn(kTouchModeRadios, id); mode >= 0) return OnTouchModeRadio(mode);
    if (const int rotation = indexIn(kRotationRadios, id); rotation >= 0)
        return OnRotationRadio(rotation);
    if (const int v = indexIn(kMouseReportRadios, id); v >= 0) {
        // Like the other setting handlers, this changes the working block only; the frame sees
        // nothing until OnApply.
        m_Param.MouseReportOff = static_cast<std::uint8_t>(v);
        return;
    }
    if (const int v = indexIn(kRightClickRadios, id); v >= 0) {
        m_Param.RightClickMode = v;
        return;
    }
    if (const int v = indexIn(kTouchActionRadios, id); v >= 0) {
        m_Param.TouchAction = static_cast<std::uint8_t>(v);
        return;
    }
    switch (id) {
        case IDC_TOUCH_ON: return OnTouchOnOff(false);
        case IDC_TOUCH_OFF: return OnTouchOnOff(true);
        case IDC_MOUSE_OVER_DELAY:
            m_Param.CvMouseOverDelay = host().isChecked(id) ? 1 : 0;
            return;
        case IDC_AMBIENT_SKIP:
            m_Param.CvAmbientSkip = host().isChecked(id) ? 1 : 0;
            return;
        case IDC_MAC_YOSEMITY:
            m_Param.CvMacYosemity = host().isChecked(id) ? 1 : 0;
            return;
        case IDC_PARAM_FIX: return OnParamFix();
        case IDC_APPLY:
        case platform::kIdOk:  // Enter presses the default button
            return OnApply();
        case IDC_DEFAULT_SETTING: return OnDefaultSetting();
        case IDC_RESET: return OnReset();
        case IDC_CALIBRATION:
        case IDC_TOUCH_AREA: return OnCalibrationOrTouchArea(id);
        case IDC_DRAWING_TEST: return OnDrawingTest();
        case IDC_EDIT: return OnEdit();
        case IDC_DELETE: return OnDelete();
        case platform::kIdCancel:  // "Close" and Escape
            host().endDialog(platform::kIdCancel);
            return;
        default: platform::Dialog::OnCommand(id, code);
    }
}

void CVexitraControllerDlg::OnTouchOnOff(bool off) {
    // The box offers only OK, so it informs and does not ask: TouchOff is set whatever the user
    // does.
    if (off) showMessage("you need another mouse to turn it back.");
    m_Param.TouchOff = off ? 1 : 0;
}

void CVexitraControllerDlg::OnTouchModeRadio(int mode) {
    platform::DialogHost& h = host();
    for (int id : kMouseReportRadios) h.enable(id, true);
    for (int id : kRightClickRadios) h.enable(id, true);
    for (int id : kTouchActionRadios) h.enable(id, true);
    // Mode 1 is the stylus. On a version code below 7 the user is told, but the mode is still
    // stored.
    if (mode == 1 && OsVersionCode() < 7) {
        char text[128];
        std::snprintf(text, sizeof text, "%s does not support a stylus.", OsVersionName().c_str());
        showMessage(text);
    }
    m_Param.TouchMode = static_cast<std::uint8_t>(mode);
    // Only mode 2 may keep mouse reporting off. Choosing mode 3 while MouseReportOff is 1 sets it
    // back to 0 and ticks IDC_MOUSE_REPORT_ON, so block and panel agree.
    if (mode != 2) {
        m_Param.MouseReportOff = 0;
        checkRadio(h, kMouseReportRadios, 0);
    }
}

void CVexitraControllerDlg::OnRotationRadio(int rotation) {
    // Concerns modes 0 and 1 on version codes from 7 up. The message does not stop the change; the
    // rotation is stored either way.
    if (m_Param.TouchMode < 2 && OsVersionCode() > 6) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "%s OS tablet devices will automatically rotate the coordinates. After "
                      "confirmation, please apply",
                      OsVersionName().c_str());
        showMessage(text);
    }
    m_Param.Rotation = static_cast<std::uint8_t>(rotation);
}

void CVexitraControllerDlg::OnParamFix() {
    // Takes a copy at the moment of ticking, so later edits do not alter it. Text typed in the
    // edit fields is not part of it until OnApply has moved it into m_Param.
    if (host().isChecked(IDC_PARAM_FIX)) m_FixedParam = m_Param;
}

void CVexitraControllerDlg::OnApply() {
    platform::DialogHost& h = host();
    const int row = h.listSelectionMark(IDC_DEVICE_LIST);
    // The flag tells only that some frame has answered since start-up, as it is never lowered; the
    // index comparison below ties the block to this frame.
    if (row < 0 || !m_bParamReceived) {
        showMessage("Device is not selected.");
        return;
    }
    const int usbindexNo = static_cast<int>(h.listRowData(IDC_DEVICE_LIST, row));
    // The working block came from one frame; when the selected frame never
    // answered, sending it would overwrite that frame with another's
    // parameters. A pinned block is meant for exactly that, so it may go.
    const bool pinned = m_bFixEnabled && h.isChecked(IDC_PARAM_FIX);
    if (usbindexNo != m_ParamUsbIndex && !pinned) {
        showMessage("The parameters of this device have not been received.");
        return;
    }
    m_Library->getTouchParam(usbindexNo, 1);

    // Taking the units digit first makes a repeated Apply harmless: mode 3 with Mac usage gives
    // 13, and the next time 13 is cut to 3 and becomes 13 again.
    m_Param.TouchMode =
        static_cast<std::uint8_t>(m_Param.TouchMode % 10 + (h.isChecked(IDC_MAC_USAGE) ? 10 : 0));
    char line[64];
    // The edit field is shown only for frames with this bit; for others the value that came with
    // the block is kept.
    if (m_Param.CustVarMask & vexitra::USE_OBSTACLE_SCANTIME) {
        m_Param.CvTouchInvalidationTime = vexitra::parseLowByte(h.getText(IDC_INVALIDATION_TIME));
        std::snprintf(line, sizeof line, "UseObstacleScanTime = %d\n", m_Param.CvTouchInvalidationTime);
        trace(line);
    }
    m_Param.TouchObjectMin = vexitra::parseLowByte(h.getText(IDC_OBJECT_MIN));
    std::snprintf(line, sizeof line, "TouchObjectMin = %d\n", m_Param.TouchObjectMin);
    trace(line);
    // Read as 16 bits, unlike the minimum, because three digits can exceed a byte: 300 would not
    // fit.
    m_Param.TouchObjectMax = vexitra::parseLow16(h.getText(IDC_OBJECT_MAX));
    std::snprintf(line, sizeof line, "TouchObjectMax = %d\n", m_Param.TouchObjectMax);
    trace(line);
    m_Param.CvClickCorrection = vexitra::parseLowByte(h.getText(IDC_CLICK_CORRECTION));
    std::snprintf(line, sizeof line, "CvClickCorrection = %d\n", m_Param.CvClickCorrection);
    trace(line);

    h.pause(200);
    // The block is handed over first and allfirmWareParamSet follows for the same index. Neither
    // result is looked at, so the message below says that the calls were made, not that they
    // succeeded.
    m_Library->setAllTouchParam(usbindexNo, &m_Param);
    m_Library->allfirmWareParamSet(usbindexNo);
    showMessage("Complete!");
}

void CVexitraControllerDlg::OnDefaultSetting() {
    platform::DialogHost& h = host();
    EnableParameterControls(true);
    if (!hasMarker(m_Param)) return;
    // By table position these defaults mean: mouse report on, right click by long press, automatic
    // mode, drawing, no rotation, touch on. They reach the frame only with the next OnApply.
    m_Param.MouseReportOff = 0;
    m_Param.RightClickMode = 1;
    m_Param.Reserved8 = 1;
    m_Param.TouchMode = 0;
    m_Param.TouchAction = 1;
    m_Param.Rotation = 0;
    m_Param.TouchOff = 0;
    showTouchParamInRadios();
    m_Param.TouchObjectMin = 0;
    m_Param.TouchObjectMax = 0;
    // The text has to change along with the field, since OnApply reads the sizes back from the
    // controls and would restore the old numbers.
    h.setText(IDC_OBJECT_MIN, "0");
    h.setText(IDC_OBJECT_MAX, "0");
    // One supported variable is enough to reset all five, whichever bits are set.
    if (m_Param.CustVarMask != 0) {
        m_Param.CvClickCorrection = 0;
        h.setText(IDC_CLICK_CORRECTION, "0");
        m_Param.CvMouseOverDelay = 0;
        h.setChecked(IDC_MOUSE_OVER_DELAY, false);
        m_Param.CvTouchInvalidationTime = 0;
        h.setText(IDC_INVALIDATION_TIME, "0");
        m_Param.CvAmbientSkip = 0;
        h.setChecked(IDC_AMBIENT_SKIP, false);
        m_Param.CvMacYosemity = 0;
        h.setChecked(IDC_MAC_YOSEMITY, false);
    }
}

void CVexitraControllerDlg::OnReset() {
    if (!hasMarker(m_Param)) return;
    const std::int32_t identity[7] = {1, 0, 0, 0, 1, 0, 1};
    // Copies seven 32-bit values, 28 bytes, so Calibration must be at least that large.
    std::memcpy(m_Param.Calibration, identity, sizeof identity);
    // Restores the full area that isFullTouchArea looks for, in m_Param only; OnApply is still
    // needed to send it.
    m_Param.TouchArea[0] = 0;
    m_Param.TouchArea[1] = 0;
    m_Param.TouchArea[2] = vexitra::kDeviceUnitMax;
    m_Param.TouchArea[3] = vexitra::kDeviceUnitMax;
}

// ---------------------------------------------------------------- board and display dialog

void CVexitraControllerDlg::OnCalibrationOrTouchArea(int id) {
    platform::DialogHost& h = host();
    if (!isFullTouchArea(m_Param)) {
        showMessage(" Touch area has been set. \n Please retry after \"Reset and Apply\".");
        return;
    }
    const int row = h.listSelectionMark(IDC_DEVICE_LIST);
    if (row < 0) {
        showMessage("The device is not selected.!");
        return;
    }
    // Answers from the list as it was last filled, without asking the library again.
    const std::string mouseEmulation = h.listCell(IDC_DEVICE_LIST, row, 3);
    if (m_Param.TouchMode == 2 && mouseEmulation == "Y") {
        showMessage("Set in the \"Edit\"!");
        return;
    }
    // The board gets the address of m_Param, not a copy, so it works on the same block the panel
    // shows and OnApply sends.
    CDrawBoardDlg board(&m_Param);
    board.m_Mode = id == IDC_CALIBRATION ? CDrawBoardDlg::kModeCalibration
                                         : CDrawBoardDlg::kModeTouchArea;
    h.runModal(board);
}

void CVexitraControllerDlg::OnDrawingTest() {
    platform::DialogHost& h = host();
    const int row = h.listSelectionMark(IDC_DEVICE_LIST);
    const std::string mouseEmulation = h.listCell(IDC_DEVICE_LIST, row, 3);
    const int usbindexNo = static_cast<int>(h.listRowData(IDC_DEVICE_LIST, row));
    CDrawBoardDlg board(&m_Param);
    board.m_Mode = CDrawBoardDlg::kModeDrawing;
    // Same condition that turns calibration away above; here the board is given the frame's
    // display configuration and tied to that display.
    if (m_Param.TouchMode == 2 && mouseEmulation == "Y") {
        m_Library->getHostConfig(usbindexNo, &board.m_Display);
        board.m_bTiedToDisplay = true;
    }
    h.runModal(board);
}

void CVexitraControllerDlg::OnEdit() {
    platform::DialogHost& h = host();
    const int row = h.listSelectionMark(IDC_DEVICE_LIST);
    if (row < 0) {
        showMessage("The device is not selected.!");
        return;
    }
    const int usbindexNo = static_cast<int>(h.listRowData(IDC_DEVICE_LIST, row));
    vexitra::HostConfig config{};
    // Fetched afresh, so the dialog starts from the library's current settings and not from the
    // text in the list.
    m_Library->getHostConfig(usbindexNo, &config);

    CDisplaySetDlg dialog(this);
    dialog.m_UsbIndex = usbindexNo;
    dialog.m_DeviceName = h.listCell(IDC_DEVICE_LIST, row, 1);
    dialog.m_FwVersion = h.listCell(IDC_DEVICE_LIST, row, 2);
    dialog.m_Config = config;
    if (h.runModal(dialog) != platform::kIdOk) return;
    // Starts as a copy of the dialog's configuration, so whatever ApplyResult leaves alone keeps
    // its value. Leaving the dialog without OK never gets here, and the stored configuration stays
    // as it was.
    vexitra::HostConfig result = dialog.m_Config;
    dialog.ApplyResult(result);
    m_Library->setHostConfig(usbindexNo, &result);
}

void CVexitraControllerDlg::OnDelete() {
    platform::DialogHost& h = host();
    const int row = h.listSelectionMark(IDC_DEVICE_LIST);
    if (row < 0) {
        showMessage("The device is not selected.!");
        return;
    }
    // A null configuration in place of a filled one is what sets deletion apart from OnEdit. The
    // row is not removed here; the list changes only in RefreshDeviceList.
    m_Library->setHostConfig(static_cast<int>(h.listRowData(IDC_DEVICE_LIST, row)), nullptr);
}
