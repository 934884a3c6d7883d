#pragma once
// Edits one frame's HostConfig: display number, resolution, origin,
// rotation, mouse emulation, TUIO mode, address and port; starts the display
// calibration on the board and stores the record as the library's default.
//
// Contract: the opener fills m_UsbIndex, m_DeviceName, m_FwVersion and
// m_Config, runs the dialog modally and, when it ends with kIdOk
// ("Setting"), calls ApplyResult on its copy of m_Config and stores it.
// Only "Save as [DEFAULT]" calls the library from inside (through the
// parent's bound library).

#include <cstdint>
#include <string>

#include "devicelib/DeviceRecords.h"
#include "platform/Dialog.h"

class CVexitraControllerDlg;

class CDisplaySetDlg : public platform::Dialog {
public:
    explicit CDisplaySetDlg(CVexitraControllerDlg* parent);

    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

    // Reads the controls into the members (no validation).
    void ExchangeFromControls();
    // Writes the edited members into a record; calibration is left as is.
    void ApplyResult(vexitra::HostConfig& config) const;

    std::int32_t m_UsbIndex = -1;
    vexitra::HostConfig m_Config{};
    CVexitraControllerDlg* m_Parent = nullptr;
    std::string m_DeviceName, m_FwVersion;
    std::string m_DisplayNoText, m_ResXText, m_ResYText, m_OriginXText, m_OriginYText,
        m_PortText;
    int m_RotationSel = -1;
    int m_MouseEmulSel = -1;
    int m_TuioSel = -1;
    std::uint32_t m_Address = 0;

private:
    void OnCalibration();
    void OnResetCalibration();
    void OnSaveAsDefault();
};
