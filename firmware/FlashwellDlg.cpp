/*
 * Turns library notices and button presses into one firmware transfer. A connect notice rebuilds
 * the device list, a click on a row reads that frame's type and ids and enables the buttons that
 * suit it, and an upgrade reads and deciphers the file before the library is told its size. From
 * then on acknowledgements pull the image out piece by piece, with m_nRemaining and m_nWritten as
 * the shared position. The end of a transfer is announced at the next connect notice. Message
 * boxes let further notices in, so the selection or m_nDeviceChanges may differ once a box has
 * closed.
 */
#include "firmware/FlashwellDlg.h"

#include <cstdio>

#include "devicelib/DeviceRecords.h"
#include "devicelib/MessageIds.h"
#include "devicelib/TextConversions.h"
#include "firmware/AboutDlg.h"
#include "firmware/FirmwareImage.h"
#include "firmware/PassPhrase.h"
#include "firmware/resource.h"
#include "platform/Clock.h"

namespace {

const platform::Color kRed = platform::rgb(255, 0, 0);
const platform::Color kBlack = platform::rgb(0, 0, 0);

// Pairs of description and pattern separated by bars; the double bar ends the list.
const char* const kFileFilter =
    "Vexitra Touch Encrypt Binaries (*.enc)|*.enc|All Files (*.*)|*.*||";
const char* const kTooManyFrames =
    "There are too many connected devices! One of the devices are supported";

// The flush makes the text appear at once even when standard output is a pipe or a file.
void trace(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The format must hold exactly one int conversion, since nothing here checks it against the value.
void traceInt(const char* format, int value) {
    std::printf(format, value);
    std::fflush(stdout);
}

// Text beyond 95 characters is cut off; the last byte is kept for the terminator.
std::string formatInt(const char* format, int value) {
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// The default loader is only stored here, so setLibraryLoader can still replace it until
// OnInitDialog uses it.
CFlashwellDlg::CFlashwellDlg()
    : platform::Dialog(IDD_FLASHWELL_DIALOG),
      m_pImage(std::make_unique<std::uint8_t[]>(firmware::kImageCapacity)) {
    m_LibraryLoader = vexitra::boundLibraryLoader(boundEntryPointNames());
}

CFlashwellDlg::~CFlashwellDlg() = default;

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<std::string>& CFlashwellDlg::boundEntryPointNames() {
    static const std::vector<std::string> names = {
        "registerVexitraUSBEvent", "getDeviceinfo2", "setBootMode",
        "setDefaultfirmWareParam", "firmWareUpdate", "writeRawData"};
    return names;
}

void CFlashwellDlg::showMessage(const std::string& text) {
    host().messageBox(text, host().applicationName(), platform::kMbOk);
}

int CFlashwellDlg::selectedRow() const { return host().listSelectionMark(IDC_DEVICE_LIST); }

// Call this only after selectedRow() has been found non-negative. The value is the usbindexNo that
// RefreshDeviceList stored with the row, not the row number.
int CFlashwellDlg::selectedUsbIndex() const {
    return static_cast<int>(host().listRowData(IDC_DEVICE_LIST, selectedRow()));
}

// Compares stored indices rather than rows, because a rebuilt list may show the same frame in
// another place.
bool CFlashwellDlg::isListed(int usbindexNo) const {
    const int rows = host().listRowCount(IDC_DEVICE_LIST);
    for (int row = 0; row < rows; ++row)
        if (host().listRowData(IDC_DEVICE_LIST, row) == usbindexNo) return true;
    return false;
}

// An empty list passes, so callers that need a frame still have to test the selection themselves.
bool CFlashwellDlg::refuseSeveralFrames(const char* text) {
    if (m_bExpertMode || host().listRowCount(IDC_DEVICE_LIST) <= 1) return false;
    showMessage(text);
    return true;
}

// ---------------------------------------------------------------- start-up

bool CFlashwellDlg::OnInitDialog() {
    platform::DialogHost& h = host();
    const std::string about = h.loadString(IDS_ABOUTBOX);
    if (!about.empty()) h.appendSystemMenuItem(IDM_ABOUTBOX, about);
    h.setWindowIcon(IDR_MAINFRAME);

    // Must be known before LockControls runs below, as that call does nothing in expert mode.
    m_bExpertMode = platform::endsInExpertLetter(h.applicationName());

    h.listSetup(IDC_DEVICE_LIST, platform::rgb(255, 255, 255), kBlack, true, IDI_DEVICE, 16);
    h.listAddColumn(IDC_DEVICE_LIST, 0, "Device Name", 210);
    h.listAddColumn(IDC_DEVICE_LIST, 1, "Ver", 60);
    h.setTextLimit(IDC_LOG, kLogTextLimit);

    if (!m_bLibLoaded) {
        if (!LoadDeviceLibrary()) {
            showMessage("Load Dll fail");
            // Should exitProcess come back, the return keeps the rest of start-up from running
            // without a library.
            h.exitProcess(0);
            return true;
        }
        trace(">>>>>Load Dll success\n");
    }
    // Logs the name of the variable, never its value, which is key material.
    if (firmware::passPhraseFromSetting())
        AppendLog(std::string("-> The firmware pass phrase comes from the setting ") +
                      firmware::kPassPhraseVariable + ".",
                  kBlack);
    LockControls();
    return true;
}

// Zero means failure to OnInitDialog. The flag is raised through the callback, and until then
// connect notices and acknowledgements are dropped.
int CFlashwellDlg::LoadDeviceLibrary() {
    return vexitra::LoadDeviceLibrary(host(), m_LibraryLoader, m_Library,
                                      [this] { m_bLibLoaded = true; });
}

void CFlashwellDlg::OnDestroy() {
    // Lowered before the library is released, so a notice that arrives meanwhile is ignored
    // instead of reaching a library that is going away.
    m_bLibLoaded = false;
    m_Library.reset();
}

bool CFlashwellDlg::OnSysCommand(int command) {
    if (command != IDM_ABOUTBOX) return false;
    firmware::CAboutDlg about;
    host().runModal(about);
    return true;
}

// Outside expert mode these buttons stay off until a click on a row enables those that suit the
// frame. In expert mode the handlers' own tests are the only guard.
void CFlashwellDlg::LockControls() {
    if (m_bExpertMode) return;
    platform::DialogHost& h = host();
    for (int id : {IDC_ENTER_UPGRADE, IDC_DEFAULT_SETTING, IDC_SELECT_FILE, IDC_UPGRADE})
        h.enable(id, false);
}

// ---------------------------------------------------------------- events

void CFlashwellDlg::OnCommand(int id, int code) {
    switch (id) {
    case IDC_ENTER_UPGRADE: OnEnterUpgradeMode(); break;
    case IDC_SELECT_FILE: OnSelectFile(); break;
    case IDC_UPGRADE: OnUpgrade(); break;
    case IDC_DEFAULT_SETTING: OnDefaultSetting(); break;
    default: platform::Dialog::OnCommand(id, code); break;
    }
}

void CFlashwellDlg::OnNotify(int id, int code, int /*item*/) {
    if (id != IDC_DEVICE_LIST) return;
    // Recorded for any notification from the list, not just clicks, because OnFirmwareAck relies
    // on this flag instead of asking the list.
    m_bRowSelected = selectedRow() >= 0;
    if (code == platform::kNotifyClick) OnDeviceListClick();
}

void CFlashwellDlg::OnLibraryMessage(unsigned message, std::uintptr_t wparam) {
    if (message == vexitra::kMsgUsbConnect) OnUsbConnect(wparam);
    else if (message == vexitra::kMsgFirmwareAck) OnFirmwareAck();
}

// ---------------------------------------------------------------- device list

int CFlashwellDlg::OnUsbConnect(std::uintptr_t count) {
    if (!m_bLibLoaded) return 0;
    FlushProgressView();
    // Counted before any box opens. If this notice is number 5 and another arrives during the box,
    // the counter reads 6 afterwards and this one stops.
    const unsigned change = ++m_nDeviceChanges;
    if (m_bCompleted) {
        // Cleared before the box opens, so a notice that arrives while it is open does not
        // announce the same transfer again.
        m_bCompleted = false;
        showMessage("Upgrade Complete!");
        // The box lets the library's next notices in; one that came while it
        // was open has listed the newer count, which this one must not undo.
        if (change != m_nDeviceChanges) return 0;
    }
    // The count is a small number in the low bits of the message parameter;
    // anything beyond what a bus can hold is not a count to list.
    int frames = static_cast<int>(static_cast<std::uint32_t>(count));
    // A count of 200 is listed as 127. A negative count passes and lists nothing, because the loop
    // in RefreshDeviceList then never runs.
    if (frames > kMaxListedFrames) frames = kMaxListedFrames;
    traceInt(">>>>>>>> connect = %d\n", frames);
    RefreshDeviceList(frames);
    return 0;
}

void CFlashwellDlg::RefreshDeviceList(int count) {
    platform::DialogHost& h = host();
    // A device change is what ends the wait begun by OnEnterUpgradeMode or StartUpgrade.
    m_bBusy = false;
    LockControls();
    if (!m_bLibLoaded) return;

    h.listDeleteAll(IDC_DEVICE_LIST);
    // From here OnFirmwareAck ignores acknowledgements until a row is found selected again, so a
    // transfer does not run on by itself after the list has changed.
    m_bRowSelected = false;
    traceInt("count=>%d\n", count);
    char name[vexitra::kDeviceTextSize] = {};
    char version[vexitra::kDeviceTextSize] = {};
    // With three frames attached, the user gets the box and then a list holding just the first
    // one.
    if (!m_bExpertMode && count > 1) {
        const unsigned change = m_nDeviceChanges;
        showMessage("Only one of the devices are supported.");
        if (change != m_nDeviceChanges) return;  // a newer notice has listed the frames
        count = 1;
    }
    // Each pass overwrites m_nDeviceType, m_nVid and m_nPid, so after the loop they describe the
    // last row. OnDeviceListClick reads them again for the row actually chosen.
    for (int i = 0; i < count; ++i) {
        int usbindexNo = 0;
        m_Library->getDeviceinfo2(i, name, version, &m_nDeviceType, &usbindexNo, &m_nVid, &m_nPid);
        const std::string nameText = vexitra::fieldText(name, sizeof name);
        const std::string versionText = vexitra::fieldText(version, sizeof version);
        std::printf(">>>>>>>>>>Name=%s  Ver=%s  devicetype=%d, usbindexNo=%d VID=%X  PID=%X \n",
                    nameText.c_str(), versionText.c_str(), m_nDeviceType, usbindexNo,
                    static_cast<unsigned>(m_nVid), static_cast<unsigned>(m_nPid));
        std::fflush(stdout);
        // Inserting at i keeps row numbers equal to enumeration indices, which OnDeviceListClick
        // depends on.
        const int row = h.listInsertRow(IDC_DEVICE_LIST, i, nameText, 0);
        h.listSetCell(IDC_DEVICE_LIST, row, 1, versionText);
        h.listSetRowData(IDC_DEVICE_LIST, row, usbindexNo);
    }
}

int CFlashwellDlg::OnDeviceListClick() {
    // While a switch or transfer is under way, a click must neither enable buttons nor replace the
    // device type.
    if (m_bBusy) return 0;
    const int row = selectedRow();
    if (row < 0) return 0;
    platform::DialogHost& h = host();
    // Rows stand in enumeration order, so the row number is the index the
    // library enumerates this frame by (its usbindexNo may differ).
    char name[vexitra::kDeviceTextSize] = {};
    char version[vexitra::kDeviceTextSize] = {};
    int usbindexNo = 0;
    m_Library->getDeviceinfo2(row, name, version, &m_nDeviceType, &usbindexNo, &m_nVid, &m_nPid);

    // A frame already in its boot loader needs only a file; choosing one then enables the upgrade
    // button.
    if (m_nDeviceType == vexitra::kDeviceTypeBootLoader) {
        h.enable(IDC_SELECT_FILE, true);
    } else if (m_nVid == kDirectUpgradeVid && m_nPid == kDirectUpgradePid) {
        showMessage("this device firmware can be upgraded without changing mode");
        h.enable(IDC_DEFAULT_SETTING, true);
        h.enable(IDC_SELECT_FILE, true);
    } else {
        // Any other frame has to enter its boot loader first, so file selection is not enabled
        // here.
        h.enable(IDC_ENTER_UPGRADE, true);
        h.enable(IDC_DEFAULT_SETTING, true);
    }
    return 0;
}

// ---------------------------------------------------------------- buttons

void CFlashwellDlg::OnEnterUpgradeMode() {
    if (m_bBusy) return;
    if (!m_bExpertMode && host().listRowCount(IDC_DEVICE_LIST) > 1) {
        showMessage("There are too many connected devices! Only one of the devices are supported.");
        return;
    }
    if (selectedRow() < 0) {
        showMessage("The device is not selected!");
        return;
    }
    // The frame chosen now, whatever the list holds once the box is closed.
    const int usbindexNo = selectedUsbIndex();
    LockControls();
    // Taken before the box so that the test after it can tell whether the list was rebuilt
    // meanwhile.
    const unsigned change = m_nDeviceChanges;
    if (!m_bExpertMode)
        showMessage("Wait until 'Vexitra Touch Bootloader UTB' device appears (approx 15sec)");
    // The frame may have left while the box was open: no device change
    // would then come to end the wait, and the dialog would stay busy.
    if (change != m_nDeviceChanges && !isListed(usbindexNo)) {
        AppendLog("The device is no longer connected: Firmware Upgrade mode was not entered.", kRed);
        return;
    }
    // Set before the library call, so that a connect notice following the switch clears it and not
    // the other way round. It stays set until RefreshDeviceList runs.
    m_bBusy = true;
    traceInt("usbindexno = %d", usbindexNo);
    m_Library->setBootMode(usbindexNo);
}

void CFlashwellDlg::OnSelectFile() {
    if (refuseSeveralFrames(kTooManyFrames)) return;
    std::string path;
    // Cancelling keeps the previously chosen file and path.
    if (!host().openFileDialog(kFileFilter, "", path)) return;
    m_strPath = path;
    host().setText(IDC_FILE_PATH, m_strPath);
    m_strFileName = firmware::fileNameOf(m_strPath);
    AppendLog("-> Select firmware file =" + m_strFileName, kBlack);
    host().enable(IDC_UPGRADE, true);
}

// The tests run from device type to file, busy state, frame count and selection, and the first
// failure ends the attempt. Expert mode skips both warnings. StartUpgrade looks at the selection
// again, since the boxes here can let a device change in.
void CFlashwellDlg::OnUpgrade() {
    if (m_nDeviceType != vexitra::kDeviceTypeBootLoader) {
        showMessage("Not the boot loader.");
        return;
    }
    if (m_strPath.empty()) {
        showMessage("No file selected.");
        return;
    }
    if (m_bBusy) return;
    if (refuseSeveralFrames(kTooManyFrames)) return;
    if (selectedRow() < 0) {
        AppendLog("The device is not selected.!", kRed);
        return;
    }
    const std::string question = "You have chosen " + m_strFileName +
                                 " file. \nMake sure this matches the touch screen model. Continue?";
    if (m_bExpertMode) {
        StartUpgrade();
        return;
    }
    if (host().messageBox(question, "Warrning!!", platform::kMbOkCancel | platform::kMbIconWarning) !=
        platform::kIdOk)
        return;
    showMessage("Never disconnect the USB cable!");
    LockControls();
    StartUpgrade();
}

void CFlashwellDlg::StartUpgrade() {
    platform::DialogHost& h = host();
    // Has to come before the counters are reset: the flush places the bar from m_nWritten, which
    // still belongs to the previous transfer.
    FlushProgressView();
    // A device change while the warnings were open leaves no row chosen:
    // never send an image to whatever frame the list holds now.
    if (selectedRow() < 0) {
        AppendLog("The device is not selected.!", kRed);
        return;
    }
    const int usbindexNo = selectedUsbIndex();
    // Set directly, as OnFirmwareAck needs it and no list notification need arrive between here
    // and the first acknowledgement.
    m_bRowSelected = true;

    const firmware::ReadResult read =
        firmware::readImageFile(m_strPath, m_pImage.get(), firmware::kImageCapacity);
    if (read.status != firmware::ReadStatus::Ok) {
        if (read.status != firmware::ReadStatus::OpenFailed) {
            // The buffer may hold part of this file now: whatever was left of
            // an earlier transfer must not go on from it.
            m_nRemaining = 0;
            m_nWritten = 0;
        }
        h.messageBox(firmware::readFailureMessage(read, m_strPath), "Error", platform::kMbOk);
        return;
    }
    // The cast cannot overflow, as a successful read holds at most 262143 bytes. Such an image
    // takes 8192 pieces: 8191 of 32 bytes and a last one of 31.
    const int n = static_cast<int>(read.size);
    m_nRemaining = n;
    m_nWritten = 0;
    if (!DecryptImage(m_pImage.get(), read.size)) {
        // Never send the enciphered bytes.
        m_nRemaining = 0;
        return;
    }

    // The range is in bytes, so FlushProgressView can pass m_nWritten as the position unscaled.
    h.setRange(IDC_PROGRESS, 0, n);
    h.setPos(IDC_PROGRESS, 0);
    // Counters, deciphered image and busy flag must all be in place before firmWareUpdate, because
    // the acknowledgements that follow draw on them. The call itself passes only the frame and the
    // size; the bytes go out from OnFirmwareAck.
    m_bBusy = true;
    m_Library->firmWareUpdate(usbindexNo, n);
    h.enable(IDC_UPGRADE, m_bExpertMode);
    h.enable(IDC_ENTER_UPGRADE, false);
}

int CFlashwellDlg::OnFirmwareAck() {
    trace("firmware ack\n");
    if (!m_bLibLoaded || !m_bRowSelected) return 0;
    platform::DialogHost& h = host();
    // An image of 70 bytes leaves as 32, 32 and 6 bytes on three acknowledgements. The fourth
    // finds nothing remaining and takes the branch that logs completion.
    if (m_nRemaining > 0) {
        const firmware::Piece piece = firmware::takePiece(m_nRemaining, m_nWritten);
        if (piece.length > 0) {
            trace("pWriteRawData\n");
            m_Library->writeRawData(0, m_pImage.get() + piece.offset, piece.length);
        } else {
            m_nRemaining = 0;  // counters out of the buffer: nothing sane to send
        }
        m_bCompleted = false;
        // takePiece has already advanced m_nWritten, so the figure includes the piece just sent:
        // 32, 64, then 70 for that image.
        QueueProgressLine(formatInt(" --Written byte = %d-- ", m_nWritten));
    } else {
        h.enable(IDC_UPGRADE, m_bExpertMode);
        h.enable(IDC_ENTER_UPGRADE, false);
        AppendLog(formatInt(" --Complete Written byte = %d-- ", m_nWritten), kRed);
        // Only noted here; OnUsbConnect shows the message at the next device change, which also
        // ends the busy state.
        m_bCompleted = true;
    }
    return 0;
}

void CFlashwellDlg::OnDefaultSetting() {
    if (m_bBusy) return;
    if (refuseSeveralFrames(kTooManyFrames)) return;
    if (selectedRow() < 0) {
        AppendLog("The device is not selected.!", kRed);
        return;
    }
    // Read before the box opens, so the command goes to the frame the user chose even if the list
    // is rebuilt meanwhile.
    const int usbindexNo = selectedUsbIndex();
    LockControls();
    if (!m_bExpertMode)
        showMessage("Wait until device appears (approx 15sec)\n Never disconnect the USB cable!");
    m_Library->setDefaultfirmWareParam(usbindexNo);
    showMessage("Default Setting success!");
}

// ---------------------------------------------------------------- image

bool CFlashwellDlg::DecryptImage(std::uint8_t* buffer, std::size_t n) {
    // A cipher given through setCipher takes precedence. Either way the work is done in place and
    // the length stays n, which is why StartUpgrade can use the file's size as the image's size.
    const platform::CipherStatus status =
        m_Cipher ? m_Cipher(buffer, n)
                 : platform::rc4Md5Apply(firmware::firmwarePassPhrase(), buffer, n);
    if (status == platform::CipherStatus::Done) return true;
    showMessage(firmware::cipherFailureMessage(status));
    return false;
}

void CFlashwellDlg::AppendLog(const std::string& text, platform::Color color) {
    FlushProgressView();  // lines keep their order
    host().richAppend(IDC_LOG, text + "\r\n", color);
}

void CFlashwellDlg::QueueProgressLine(const std::string& text) {
    m_PendingLog += text;
    m_PendingLog += "\r\n";
    m_bViewPending = true;
    // The clock is left unread when the interval is 0, since the next test then flushes
    // regardless.
    const std::uint64_t now = m_ViewIntervalMs ? platform::tickCountMs() : 0;
    // With an interval of 100 and the last view at tick 5000, a line at 5030 waits and starts the
    // timer, one at 5060 joins it, and one at 5100 shows all three at once.
    if (m_ViewIntervalMs == 0 || now - m_LastViewMs >= m_ViewIntervalMs) {
        FlushProgressView();
    } else if (!m_bViewTimerSet) {
        // Acknowledgements may stop (a stalled frame): the timer shows what
        // has gathered once the queue is quiet.
        host().setTimer(kViewTimer, m_ViewIntervalMs);
        m_bViewTimerSet = true;
    }
}

void CFlashwellDlg::FlushProgressView() {
    // Stopping the timer first makes it fire once per wait, whichever caller gets here first, and
    // lets QueueProgressLine start a new one.
    if (m_bViewTimerSet) {
        host().killTimer(kViewTimer);
        m_bViewTimerSet = false;
    }
    if (!m_bViewPending) return;
    m_bViewPending = false;
    // All gathered lines go in with one append, so the log repaints once for the lot.
    if (!m_PendingLog.empty()) host().richAppend(IDC_LOG, m_PendingLog, kRed);
    m_PendingLog.clear();
    host().setPos(IDC_PROGRESS, m_nWritten);
    // Read after the painting, so a slow repaint does not use up the next interval.
    if (m_ViewIntervalMs) m_LastViewMs = platform::tickCountMs();
}

void CFlashwellDlg::OnTimer(int id) {
    if (id == kViewTimer) FlushProgressView();
}
