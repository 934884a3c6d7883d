#pragma once
// The controller's main dialog: the list of attached frames, the touch
// parameter panel of the selected frame, and the doors to the display
// setting dialog and the board.
//
// Contract: runs on the dialog thread only. The device library is bound in
// OnInitDialog through the library loader (replaceable for tests) and kept
// until OnDestroy. Library notifications arrive through OnLibraryMessage and
// are ignored until the library is bound. Library results are not checked,
// except getSysInfo, whose failure is traced.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/DeviceChangeGate.h"
#include "devicelib/DeviceLibrary.h"
#include "devicelib/DialogLibraryLoad.h"
#include "devicelib/DeviceRecords.h"
#include "platform/Dialog.h"
#include "platform/OsVersion.h"

class CVexitraControllerDlg : public platform::Dialog {
public:
    // Returns a bound library, or null when it cannot be loaded.
    using LibraryLoader = vexitra::LibraryLoader;

    CVexitraControllerDlg();
    ~CVexitraControllerDlg() override;

    // Replaces how the library is bound (tests hand in a table of fakes).
    void setLibraryLoader(LibraryLoader loader) { m_LibraryLoader = std::move(loader); }
    // Replaces the host version query result (tests pin a version).
    void setOsVersion(const platform::OsVersion& version);

    // The entry points the controller binds, in its lookup order.
    static const std::vector<std::string>& boundEntryPointNames();

    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnNotify(int id, int code, int item) override;
    void OnLibraryMessage(unsigned message, std::uintptr_t wparam) override;
    bool OnSysCommand(int command) override;
    bool PaintsIconWhenMinimized() const override { return true; }
    void OnDestroy() override;

    int LoadDeviceLibrary();
    void RefreshDeviceList(int count);
    void SelectFrame(int row);
    int OsVersionCode() const;
    std::string OsVersionName() const;
    void OnUsbConnect(std::uintptr_t count);
    void OnSystemParameter(std::uintptr_t block);

    // Touch parameter panel.
    void ReceiveTouchParam(const vexitra::TouchParam* block);
    void EnableParameterControls(bool enabled);
    void ShowCustomVariables();

    // The bound library, or null before binding / after release.
    vexitra::DeviceLibrary* deviceLibrary() { return m_Library.get(); }

    int m_bLibLoaded = 0;
    bool m_bParamReceived = false;
    vexitra::TouchParam m_Param{};
    vexitra::TouchParam m_FixedParam{};
    int m_bFixEnabled = 0;
    bool m_bMacUsage = false;
    vexitra::SysInfo m_SysInfo{};

private:
    void showMessage(const std::string& text);

    void OnCalibrationOrTouchArea(int id);
    void OnDrawingTest();
    void OnEdit();
    void OnDelete();
    void OnApply();
    void OnDefaultSetting();
    void OnReset();
    void OnParamFix();
    void OnTouchModeRadio(int mode);
    void OnRotationRadio(int rotation);
    void OnTouchOnOff(bool off);
    void showTouchParamInRadios();

    std::unique_ptr<vexitra::DeviceLibrary> m_Library;
    LibraryLoader m_LibraryLoader;
    platform::OsVersion m_OsVersion{};
    bool m_bOsVersionKnown = false;

    // Which frame the working block belongs to, so a block is never applied
    // to a frame it did not come from (unless pinned with Current param Fix).
    int m_RequestedUsbIndex = -1;
    int m_ParamUsbIndex = -1;

    // The pauses of a selection and of Apply, and the message boxes and
    // modal dialogs of the commands, let the library's sent notices in. A
    // device change then would rebuild the list and select row 0 under the
    // running handler, which goes on with its own frame (Apply would write
    // row 0's block to it); the change waits until the handler is over.
    vexitra::DeviceChangeGate m_DeviceChanges;
};
