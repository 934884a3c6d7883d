#pragma once
// Flashwell's one window: the attached frame, its boot loader switch, the
// choice of an encrypted firmware file and the transfer of the deciphered
// image to the boot loader, one piece of at most 32 bytes per
// acknowledgement (library message 0x506), with progress bar and log; and
// the frame's default settings.
//
// Contract: runs on the dialog thread only. The device library is bound in
// OnInitDialog through the library loader (replaceable for tests) and kept
// until OnDestroy. Library notifications are ignored until it is bound.
// Library results are not checked: the library reports nothing useful.
// The image buffer is allocated once with the dialog and never grows; a
// file that does not fit is refused.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/DeviceLibrary.h"
#include "devicelib/DialogLibraryLoad.h"
#include "devicelib/DeviceRecords.h"
#include "platform/Dialog.h"
#include "platform/FirmwareCipher.h"

class CFlashwellDlg : public platform::Dialog {
public:
    // Returns a bound library, or null when it cannot be loaded.
    using LibraryLoader = vexitra::LibraryLoader;
    // Deciphers buffer[0..size) in place (tests replace the platform's cipher).
    using Cipher = std::function<platform::CipherStatus(std::uint8_t* buffer, std::size_t size)>;

    // The frame model that takes firmware without entering its boot loader.
    static constexpr int kDirectUpgradeVid = vexitra::kDirectUpgradeVid;
    static constexpr int kDirectUpgradePid = vexitra::kDirectUpgradePid;
    // The log keeps every line of several full-size transfers (8192 lines
    // each); a rich edit's default limit would stop it after a few thousand.
    static constexpr int kLogTextLimit = 16 * 1024 * 1024;
    // How often a running transfer shows its progress lines and bar. Each
    // repaint of the log costs far more than a piece (tens of milliseconds
    // under Wine), so lines gather in between; the log still gets every line.
    static constexpr unsigned kViewIntervalMs = 100;
    static constexpr int kViewTimer = 1;
    // Device counts above this are taken as this: a USB bus holds at most
    // 127 devices, and a larger count (a library fault) would keep the
    // window's thread enumerating for ever.
    static constexpr int kMaxListedFrames = 127;

    CFlashwellDlg();
    ~CFlashwellDlg() override;

    void setLibraryLoader(LibraryLoader loader) { m_LibraryLoader = std::move(loader); }
    void setCipher(Cipher cipher) { m_Cipher = std::move(cipher); }
    // 0 shows every line and position at once (tests follow each step).
    void setViewInterval(unsigned milliseconds) { m_ViewIntervalMs = milliseconds; }

    // The entry points Flashwell binds, in its lookup order.
    static const std::vector<std::string>& boundEntryPointNames();

    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnNotify(int id, int code, int item) override;
    void OnLibraryMessage(unsigned message, std::uintptr_t wparam) override;
    void OnTimer(int id) override;
    bool OnSysCommand(int command) override;
    bool PaintsIconWhenMinimized() const override { return true; }
    void OnDestroy() override;

    int LoadDeviceLibrary();
    void LockControls();
    int OnUsbConnect(std::uintptr_t count);
    void RefreshDeviceList(int count);
    int OnDeviceListClick();
    void OnEnterUpgradeMode();
    void OnSelectFile();
    void OnUpgrade();
    void StartUpgrade();
    int OnFirmwareAck();
    void OnDefaultSetting();
    bool DecryptImage(std::uint8_t* buffer, std::size_t n);
    void AppendLog(const std::string& text, platform::Color color);
    // Shows the gathered progress lines and the bar's position now.
    void FlushProgressView();

    const std::uint8_t* image() const { return m_pImage.get(); }

    bool m_bLibLoaded = false;
    std::unique_ptr<vexitra::DeviceLibrary> m_Library;
    bool m_bExpertMode = false;
    int m_nDeviceType = 0;
    bool m_bBusy = false;
    int m_nVid = 0;
    int m_nPid = 0;
    int m_nRemaining = 0;
    int m_nWritten = 0;
    std::unique_ptr<std::uint8_t[]> m_pImage;
    std::string m_strPath;
    std::string m_strFileName;
    bool m_bCompleted = false;

private:
    void showMessage(const std::string& text);
    int selectedRow() const;
    int selectedUsbIndex() const;
    bool isListed(int usbindexNo) const;  // a row holds this frame
    // Not in expert mode with more than one row listed: the box, and true.
    bool refuseSeveralFrames(const char* text);

    // A progress line (red) for the log, shown with the next flush.
    void QueueProgressLine(const std::string& text);

    LibraryLoader m_LibraryLoader;
    Cipher m_Cipher;
    unsigned m_ViewIntervalMs = kViewIntervalMs;
    std::string m_PendingLog;        // progress lines not yet in the log
    bool m_bViewPending = false;     // lines or a position wait to be shown
    bool m_bViewTimerSet = false;
    // Whether the list has a selected row, as its last notification or the
    // upgrade's start found it. Asking the list on every acknowledgement
    // would cost more than the rest of the step.
    bool m_bRowSelected = false;
    // Device changes handled so far; a modal box lets newer ones in.
    unsigned m_nDeviceChanges = 0;
    std::uint64_t m_LastViewMs = 0;
};
