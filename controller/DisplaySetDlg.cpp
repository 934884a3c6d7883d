/*
 * Moves a host configuration record into the controls when the dialog opens and back into a record
 * on request, with text and index members as the stage between. OnInitDialog goes from record to
 * members to controls. On the way back ExchangeFromControls must run before ApplyResult, which
 * reads only the members. The display calibration has no control of its own: the board or the
 * reset changes it directly in m_Config.
 */
#include "controller/DisplaySetDlg.h"

#include <cstdio>

#include "controller/DrawBoardDlg.h"
#include "controller/VexitraControllerDlg.h"
#include "controller/RadioGroup.h"
#include "controller/resource.h"
#include "devicelib/TextConversions.h"

using controller::checkRadio;
using controller::checkedIndex;
using controller::indexIn;

namespace {

// The position in each of these rows is the value kept in the record, so their order matters:
// IDC_DS_ROTATION_90 stands for 1, not 90.
const int kRotationRadios[] = {IDC_DS_ROTATION_0, IDC_DS_ROTATION_90, IDC_DS_ROTATION_180,
                               IDC_DS_ROTATION_270};
const int kMouseEmulationRadios[] = {IDC_DS_MOUSE_OFF, IDC_DS_MOUSE_DRAWING,
                                     IDC_DS_MOUSE_TOUCH_ONLY};
const int kTuioRadios[] = {IDC_DS_TUIO_OFF, IDC_DS_TUIO_ON, IDC_DS_TUIO_ON_MOUSE_OFF};

// Position of IDC_DS_MOUSE_DRAWING in the row above; it must follow if that row is reordered.
constexpr int kMouseEmulationDrawing = 1;

std::string decimal(int v) {
    // The longest int, -2147483648, takes 11 characters plus the terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    return buf;
}

// Exact comparison is enough here because 0 and 1 have exact float values and OnResetCalibration
// stores just those.
bool isIdentity(const float (&c)[6]) {
    return c[0] == 1.0f && c[1] == 0.0f && c[2] == 0.0f && c[3] == 0.0f && c[4] == 1.0f &&
           c[5] == 0.0f;
}

}  // namespace

CDisplaySetDlg::CDisplaySetDlg(CVexitraControllerDlg* parent)
    : platform::Dialog(IDD_DISPLAYSET), m_Parent(parent) {}

bool CDisplaySetDlg::OnInitDialog() {
    platform::DialogHost& h = host();
    m_DisplayNoText = decimal(m_Config.DisplayNo);
    m_ResXText = decimal(m_Config.ResolutionX);
    m_ResYText = decimal(m_Config.ResolutionY);
    m_OriginXText = decimal(m_Config.OriginX);
    m_OriginYText = decimal(m_Config.OriginY);
    m_PortText = decimal(m_Config.TuioPort);
    m_RotationSel = m_Config.Rotation;
    m_MouseEmulSel = m_Config.MouseEmulation;
    m_TuioSel = m_Config.TuioMode;
    m_Address = vexitra::addressFromText(
        vexitra::fieldText(m_Config.TuioAddress, sizeof m_Config.TuioAddress));

    h.setIpAddress(IDC_DS_TUIO_ADDRESS, m_Address);
    h.setText(IDC_DS_DEVICE_NAME, m_DeviceName);
    h.setText(IDC_DS_FW_VERSION, m_FwVersion);
    h.setText(IDC_DS_DISPLAY_NO, m_DisplayNoText);
    h.setText(IDC_DS_RES_X, m_ResXText);
    h.setText(IDC_DS_RES_Y, m_ResYText);
    h.setText(IDC_DS_ORIGIN_X, m_OriginXText);
    h.setText(IDC_DS_ORIGIN_Y, m_OriginYText);
    h.setText(IDC_DS_TUIO_PORT, m_PortText);
    // A stored value outside its row leaves the whole group unchecked.
    checkRadio(h, kRotationRadios, m_RotationSel);
    checkRadio(h, kMouseEmulationRadios, m_MouseEmulSel);
    checkRadio(h, kTuioRadios, m_TuioSel);
    return true;
}

void CDisplaySetDlg::OnCommand(int id, int code) {
    // Radio groups keep their member current, so Calibration sees the
    // selection of the moment rather than the record's.
    if (const int v = indexIn(kRotationRadios, id); v >= 0) {
        m_RotationSel = v;
        return;
    }
    if (const int v = indexIn(kMouseEmulationRadios, id); v >= 0) {
        m_MouseEmulSel = v;
        return;
    }
    if (const int v = indexIn(kTuioRadios, id); v >= 0) {
        m_TuioSel = v;
        return;
    }
    switch (id) {
        case IDC_DS_CALIBRATION: return OnCalibration();
        case IDC_DS_RESET: return OnResetCalibration();
        case IDC_DS_SAVE_DEFAULT: return OnSaveAsDefault();
        case platform::kIdOk:  // "Setting"
            // The opener uses the members once the dialog has ended, so the controls are read
            // while they still exist.
            ExchangeFromControls();
            host().endDialog(platform::kIdOk);
            return;
        default: platform::Dialog::OnCommand(id, code);
    }
}

void CDisplaySetDlg::ExchangeFromControls() {
    const platform::DialogHost& h = host();
    m_DeviceName = h.getText(IDC_DS_DEVICE_NAME);
    m_FwVersion = h.getText(IDC_DS_FW_VERSION);
    m_DisplayNoText = h.getText(IDC_DS_DISPLAY_NO);
    m_ResXText = h.getText(IDC_DS_RES_X);
    m_ResYText = h.getText(IDC_DS_RES_Y);
    m_OriginXText = h.getText(IDC_DS_ORIGIN_X);
    m_OriginYText = h.getText(IDC_DS_ORIGIN_Y);
    m_PortText = h.getText(IDC_DS_TUIO_PORT);
    // Reads the real button state again, so the index no longer depends on which commands arrived;
    // it is -1 if no button in the group is checked.
    m_RotationSel = checkedIndex(h, kRotationRadios);
    m_MouseEmulSel = checkedIndex(h, kMouseEmulationRadios);
    m_TuioSel = checkedIndex(h, kTuioRadios);
    m_Address = h.ipAddress(IDC_DS_TUIO_ADDRESS);
}

void CDisplaySetDlg::ApplyResult(vexitra::HostConfig& c) const {
    // The device name and firmware texts have no counterpart here, so changing them in the
    // controls does not alter the record.
    c.DisplayNo = static_cast<std::int8_t>(vexitra::parseLowByte(m_DisplayNoText));
    c.ResolutionX = static_cast<std::int16_t>(vexitra::parseLow16(m_ResXText));
    c.ResolutionY = static_cast<std::int16_t>(vexitra::parseLow16(m_ResYText));
    c.OriginX = static_cast<std::int16_t>(vexitra::parseLow16(m_OriginXText));
    c.OriginY = static_cast<std::int16_t>(vexitra::parseLow16(m_OriginYText));
    c.Rotation = static_cast<std::int8_t>(m_RotationSel);
    c.MouseEmulation = static_cast<std::int8_t>(m_MouseEmulSel);
    c.TuioMode = static_cast<std::int8_t>(m_TuioSel);
    c.TuioPort = vexitra::parseLow16(m_PortText);
    vexitra::setFieldText(c.TuioAddress, sizeof c.TuioAddress, vexitra::addressToText(m_Address));
}

void CDisplaySetDlg::OnCalibration() {
    platform::DialogHost& h = host();
    // Starts the board only from an identity calibration, so the new map never has to be combined
    // with an earlier display map.
    if (!isIdentity(m_Config.DisplayCalibration)) {
        h.messageBox(" Please retry after \"Reset and Setting\".", h.applicationName(),
                     platform::kMbOk);
        return;
    }
    // Tests the live selection, so switching the radio button counts at once, without pressing
    // "Setting" first.
    if (m_MouseEmulSel != kMouseEmulationDrawing) {
        h.messageBox("Mouse emulation Disable.", h.applicationName(), platform::kMbOk);
        return;
    }
    CDrawBoardDlg board;
    board.m_Mode = CDrawBoardDlg::kModeCalibration;
    board.m_bTiedToDisplay = true;
    // The board is placed by the origin and resolution in the record, not by text still being
    // edited in the controls.
    board.m_Display = m_Config;
    h.runModal(board);
    // The end code is not needed: the board changes its copy only when OK yields a valid solution,
    // so after Exit this puts back the same values.
    m_Config = board.m_Display;
}

// Changes only the record in memory; it reaches the opener or the library with the next "Setting"
// or save.
void CDisplaySetDlg::OnResetCalibration() {
    const float identity[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i) m_Config.DisplayCalibration[i] = identity[i];
}

void CDisplaySetDlg::OnSaveAsDefault() {
    platform::DialogHost& h = host();
    ExchangeFromControls();
    // Merging into m_Config itself keeps its current calibration in the stored default and lets
    // later board runs use the edited values.
    ApplyResult(m_Config);
    // Both the parent and its library may be missing; then nothing is stored, though m_Config
    // already holds the edits.
    if (m_Parent != nullptr && m_Parent->deviceLibrary() != nullptr)
        m_Parent->deviceLibrary()->setHostConfig(-1, &m_Config);
    h.messageBox("Vexitra.ini\nComplete the Save as Default", h.applicationName(), platform::kMbOk);
}
