// The controller's main dialog on the fake host, with frames whose records
// hold anything: 85-byte parameter blocks, host configurations, device names
// and versions without a NUL. The operator then clicks, selects rows and types
// any text into the edits of the panel and of the display setting dialog,
// and touches the board anywhere before confirming it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "controller/DrawBoardDlg.h"
#include "controller/VexitraControllerDlg.h"
#include "controller/resource.h"
#include "devicelib/MessageIds.h"
#include "fuzz/support/FuzzCheck.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/support/FakeFrameLibrary.h"
#include "tests/support/RcTemplate.h"

using testsupport::FakeDialogHost;

namespace {

// Buttons the main loop may click. Four of them, edit, calibration, touch area and drawing test,
// get an operator script queued before the click.
const int kMainButtons[] = {
    IDC_DELETE, IDC_EDIT, IDC_CALIBRATION, IDC_TOUCH_AREA, IDC_DEFAULT_SETTING, IDC_RESET,
    IDC_MODE_AUTO, IDC_MODE_STYLUS, IDC_MODE_VEXITRA, IDC_MODE_MOUSE, IDC_MODE_MAC_MOUSE,
    IDC_MOUSE_REPORT_ON, IDC_MOUSE_REPORT_OFF, IDC_RCLICK_DISABLE, IDC_RCLICK_LONG_DOWN,
    IDC_RCLICK_TWO_POINT, IDC_ACTION_TOUCH_ONLY, IDC_ACTION_DRAWING, IDC_ROTATION_0,
    IDC_ROTATION_90, IDC_ROTATION_180, IDC_ROTATION_270, IDC_APPLY, IDC_DRAWING_TEST,
    IDC_TOUCH_ON, IDC_TOUCH_OFF, IDC_MAC_USAGE, IDC_PARAM_FIX, IDC_MAC_YOSEMITY,
    IDC_MOUSE_OVER_DELAY, IDC_AMBIENT_SKIP};
const int kMainEdits[] = {IDC_OBJECT_MIN, IDC_OBJECT_MAX, IDC_INVALIDATION_TIME, IDC_CLICK_CORRECTION};
const int kDisplayButtons[] = {
    platform::kIdOk, platform::kIdCancel, IDC_DS_CALIBRATION, IDC_DS_RESET, IDC_DS_SAVE_DEFAULT,
    IDC_DS_ROTATION_0, IDC_DS_ROTATION_90, IDC_DS_ROTATION_180, IDC_DS_ROTATION_270,
    IDC_DS_MOUSE_OFF, IDC_DS_MOUSE_DRAWING, IDC_DS_MOUSE_TOUCH_ONLY, IDC_DS_TUIO_OFF,
    IDC_DS_TUIO_ON, IDC_DS_TUIO_ON_MOUSE_OFF};
// These edits take random text; the TUIO address is set separately as a 32-bit value.
const int kDisplayEdits[] = {IDC_DS_DEVICE_NAME, IDC_DS_FW_VERSION, IDC_DS_DISPLAY_NO, IDC_DS_RES_X,
                             IDC_DS_RES_Y, IDC_DS_ORIGIN_X, IDC_DS_ORIGIN_Y, IDC_DS_TUIO_PORT};
// OK is listed twice, so it is picked two times in five and touched points are confirmed more
// often than they are dropped by another button.
const int kBoardButtons[] = {IDC_BOARD_OK, IDC_BOARD_OK, IDC_BOARD_RETRY, IDC_BOARD_ERASE,
                             IDC_BOARD_EXIT};

// Bounds the work of one run, however long the input is.
constexpr int kMaxActions = 64;

// Bytes that the input can no longer supply stay zero, so every record is fully initialized even
// after the data has run out.
template <typename T>
T fill(FuzzedDataProvider& in) {
    T record{};
    const std::string bytes = in.ConsumeBytesAsString(sizeof record);
    std::memcpy(&record, bytes.data(), bytes.size());
    return record;
}

// Window messages carry 16-bit signed client coordinates.
platform::Point anyPoint(FuzzedDataProvider& in) {
    return {in.ConsumeIntegral<std::int16_t>(), in.ConsumeIntegral<std::int16_t>()};
}

// What the operator does on a board or a display dialog opened from the panel.
testsupport::ModalScript operatorScript(FuzzedDataProvider& in) {
    // Both callbacks hold the provider by reference and draw from it only when the script runs, so
    // the provider must outlive the queued script. The first sizes the window, the second acts on
    // the open dialog.
    return {[&in](FakeDialogHost& h) {
                h.setClientSize({in.ConsumeIntegralInRange(0, 4000), in.ConsumeIntegralInRange(0, 3000)});
            },
            [&in](platform::Dialog& d, FakeDialogHost& h) {
                // One script serves every button that opens a dialog, so the dynamic type decides
                // between touching the board and filling in the display dialog.
                if (auto* board = dynamic_cast<CDrawBoardDlg*>(&d)) {
                    const int touches = in.ConsumeIntegralInRange(0, 4);
                    for (int i = 0; i < touches; ++i) {
                        const platform::Point down = anyPoint(in);
                        // About half the touches lift where they went down, as a tap; the others
                        // are drags to an unrelated point.
                        const platform::Point up = in.ConsumeBool() ? down : anyPoint(in);
                        board->OnLButtonDown(down.x, down.y, platform::kMkLButton);
                        board->OnMouseMove(up.x, up.y, platform::kMkLButton);
                        board->OnLButtonUp(up.x, up.y, 0);
                    }
                    // Every board visit ends with exactly one button click, even after no touches
                    // at all.
                    h.click(d, in.PickValueInArray(kBoardButtons));
                    return;
                }
                const int steps = in.ConsumeIntegralInRange(0, 10);
                // Stops as soon as a click has ended the dialog, so nothing is typed or clicked
                // after it closes.
                for (int i = 0; i < steps && !h.endResult(); ++i) {
                    // Two coin flips in a row: roughly half the steps type text, a quarter set the
                    // address and a quarter click a button.
                    if (in.ConsumeBool())
                        h.type(in.PickValueInArray(kDisplayEdits), in.ConsumeRandomLengthString(40));
                    else if (in.ConsumeBool())
                        h.setIpAddress(IDC_DS_TUIO_ADDRESS, in.ConsumeIntegral<std::uint32_t>());
                    else
                        h.click(d, in.PickValueInArray(kDisplayButtons));
                }
            }};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzcheck::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The resource script is loaded on the first run and shared by all later ones, as parsing it
    // each time would slow every input.
    static const auto rc =
        testsupport::RcFile::load(std::string(VEXITRA_SOURCE_DIR) + "/controller/VexitraController.rc");
    FuzzedDataProvider in(data, size);

    testsupport::FakeFrameLibrary lib;
    // Zero is included, so the panel is also driven with no frame present.
    const int frames = in.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < frames; ++i) {
        testsupport::FakeFrame f;
        // Indexes are drawn independently, so two frames can share one, and -1 can occur.
        f.usbindexNo = in.ConsumeIntegralInRange(-1, 3);
        f.devicetype = in.ConsumeIntegralInRange(0, 3);
        // Names and versions are drawn with up to 200 characters, and either may be empty.
        f.name = in.ConsumeRandomLengthString(200);
        f.version = in.ConsumeRandomLengthString(200);
        f.answersTouchParam = in.ConsumeBool();
        f.sysInfoResult = in.ConsumeIntegralInRange(0, 1);
        f.config = fill<vexitra::HostConfig>(in);
        f.param = fill<vexitra::TouchParam>(in);
        lib.addFrame(f);
    }

    auto host = std::make_unique<FakeDialogHost>(rc, IDD_VEXITRACONTROLLER_DIALOG);
    CVexitraControllerDlg dlg;
    // The loader captures the fake library by reference. The library is declared before the
    // dialog, so it is still alive when the dialog is destroyed.
    dlg.setLibraryLoader([&lib] { return lib.makeLibrary(); });
    dlg.setOsVersion({true, in.ConsumeIntegralInRange(4, 10), in.ConsumeIntegralInRange(0, 3), 1});
    // Loader, system version, receiver and application name are all set before init, so anything
    // the dialog asks for while starting finds them.
    lib.setReceiver(&dlg);
    host->setApplicationName(in.ConsumeBool() ? "VexitraControllerX" : "VexitraController");
    host->init(dlg);
    // The first connect message reports the true number of frames; later ones in the loop may
    // report any count from 0 to 5.
    dlg.OnLibraryMessage(vexitra::kMsgUsbConnect, lib.frames().size());

    for (int action = 0; action < kMaxActions && in.remaining_bytes() > 0; ++action) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
            // At most three frames exist, so -1 and 3 are clicks outside their rows, and with
            // fewer frames the lower rows can be outside too.
            host->clickRow(dlg, IDC_DEVICE_LIST, in.ConsumeIntegralInRange(-1, 3));
            break;
        case 1: {
            const int id = in.PickValueInArray(kMainButtons);
            // The script has to be queued before the click, because a modal dialog runs inside the
            // click and would otherwise find no operator.
            if (id == IDC_EDIT || id == IDC_CALIBRATION || id == IDC_TOUCH_AREA || id == IDC_DRAWING_TEST)
                host->queueModalScript(operatorScript(in));
            host->click(dlg, id);
            break;
        }
        case 2:
            // Forty characters are more than any 32-bit number needs, so this reaches overlong
            // numbers as well as text that is no number.
            host->type(in.PickValueInArray(kMainEdits), in.ConsumeRandomLengthString(40));
            break;
        case 3: {
            // A parameter block arriving unasked, with any content.
            const vexitra::TouchParam block = fill<vexitra::TouchParam>(in);
            // The message carries the block's address as an integer. The block lives only until
            // the end of this case, so the pointer is good just for the duration of the call.
            dlg.OnLibraryMessage(vexitra::kMsgTouchParam, reinterpret_cast<std::uintptr_t>(&block));
            break;
        }
        case 4:
            // The count is not tied to the frames in the fake library: 5 can be announced when
            // only one exists, or 0 while three do.
            dlg.OnLibraryMessage(vexitra::kMsgUsbConnect, in.ConsumeIntegralInRange(0, 5));
            break;
        case 5: {
            // Messages whose parameter is no pointer, with any value.
            static const unsigned kPlainMessages[] = {0x500, 0x501, 0x505, 0x506, 0x507};
            dlg.OnLibraryMessage(in.PickValueInArray(kPlainMessages), in.ConsumeIntegral<std::uint8_t>());
            break;
        }
        }
    }
    // Runs after the last action, while the fake library and host still exist, so teardown can
    // still reach them.
    dlg.OnDestroy();
    return 0;
}
