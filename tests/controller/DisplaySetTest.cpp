// The display setting dialog, opened through "Edit" as the operator does,
// and on its own for its conversions and calibration gates.

#include "controller/DisplaySetDlg.h"
#include "controller/DrawBoardDlg.h"
#include "devicelib/TextConversions.h"
#include "tests/controller/ControllerFixture.h"

using namespace controllertest;
using testsupport::FakeDialogHost;
using testsupport::validTouchParam;

namespace {

// A display dialog on its own host, with the record of frame 1.
struct DisplayDialog {
    // Builds the dialog without the modal run that Edit goes through, so a test can call its
    // exchange methods and buttons directly. The record, index and names must be set before init,
    // because init is what carries them into the controls. The config is copied, so a caller's
    // record keeps its values whatever the dialog does.
    explicit DisplayDialog(CVexitraControllerDlg* parent, const vexitra::HostConfig& config)
        : host(FakeDialogHost::fromTemplate(kRcPath, IDD_DISPLAYSET)), dialog(parent) {
        dialog.m_UsbIndex = 1;
        dialog.m_DeviceName = "Frame/IR";
        dialog.m_FwVersion = "2.1";
        dialog.m_Config = config;
        host->init(dialog);
    }
    // Declared before the dialog, so the host is built first and destroyed last, and the dialog
    // never outlives it.
    std::unique_ptr<FakeDialogHost> host;
    CDisplaySetDlg dialog;
};

}  // namespace

// Follows one record from the library into the form and back out through "Setting". Values that
// are typed over must arrive changed, and values left alone must arrive as they were.
TEST_F(ControllerTest, EditShowsTheRecordAndSettingStoresTheEditedValues) {
    auto config = testsupport::sampleHostConfig(1);
    // A port above 32767 would come out negative if it were shown as a signed 16-bit number.
    config.TuioPort = 50000;
    lib.addFrame(makeFrame(1, validTouchParam(), "Frame/IR"));
    // makeFrame gives the frame its own sample configuration, so the one with the changed port has
    // to replace it after the frame is added.
    lib.frames()[0].config = config;
    start();
    connect();
    lib.clearCalls();
    // The script is queued before the click because the modal dialog opens and closes inside
    // click(IDC_EDIT). The checks in the script see the form as the operator first would, then the
    // edits follow.
    host->queueModalScript({nullptr, [](platform::Dialog& d, FakeDialogHost& h) {
                                EXPECT_EQ(h.getText(IDC_DS_DEVICE_NAME), "Frame/IR");
                                EXPECT_EQ(h.getText(IDC_DS_FW_VERSION), "2.1");
                                EXPECT_EQ(h.getText(IDC_DS_DISPLAY_NO), "1");
                                EXPECT_EQ(h.getText(IDC_DS_RES_X), "1920");
                                EXPECT_EQ(h.getText(IDC_DS_TUIO_PORT), "50000");
                                // The first octet sits in the highest byte, so 0x7F000001 is the
                                // loopback address.
                                EXPECT_EQ(h.ipAddress(IDC_DS_TUIO_ADDRESS), 0x7F000001u);
                                EXPECT_TRUE(h.isChecked(IDC_DS_ROTATION_90));
                                EXPECT_TRUE(h.isChecked(IDC_DS_MOUSE_DRAWING));
                                EXPECT_TRUE(h.isChecked(IDC_DS_TUIO_ON));
                                EXPECT_TRUE(h.unknownIds().empty());
                                // Both numbers are deliberately too large for their fields: 300
                                // does not fit in 8 bits, nor 70000 in 16.
                                h.type(IDC_DS_DISPLAY_NO, "300");
                                h.type(IDC_DS_TUIO_PORT, "70000");
                                h.type(IDC_DS_ORIGIN_X, "-1280");
                                h.click(d, IDC_DS_ROTATION_180);
                                h.click(d, IDC_DS_TUIO_ON_MOUSE_OFF);
                                h.setIpAddress(IDC_DS_TUIO_ADDRESS, 0xC0A8000Au);
                                h.click(d, platform::kIdOk);  // "Setting"
                            }});
    click(IDC_EDIT);
    EXPECT_EQ(host->modalTemplates(), std::vector<int>{IDD_DISPLAYSET});
    ASSERT_EQ(lib.storedHostConfigs().size(), 1u);
    const auto& stored = lib.storedHostConfigs()[0];
    EXPECT_EQ(stored.device, 1);
    ASSERT_TRUE(stored.config.has_value());
    // The low 8 bits remain: 300 - 256 = 44. For the port the low 16 bits remain: 70000 - 65536 =
    // 4464.
    EXPECT_EQ(stored.config->DisplayNo, 44);
    EXPECT_EQ(+stored.config->TuioPort, 4464);
    // Origins are signed, since a display left of the primary one has a negative x on the Windows
    // desktop.
    EXPECT_EQ(+stored.config->OriginX, -1280);
    EXPECT_EQ(+stored.config->ResolutionX, 1920);
    // A radio group is stored as the position of the checked button counted from 0, so 180 degrees
    // is 2, and "On (Mouse Off)" is 2 in its own group.
    EXPECT_EQ(stored.config->Rotation, 2);
    EXPECT_EQ(stored.config->TuioMode, 2);
    EXPECT_EQ(vexitra::fieldText(stored.config->TuioAddress, 20), "192.168.0.10");
    // The form has no control for the USB port name, so it must pass through the dialog untouched.
    EXPECT_EQ(vexitra::fieldText(stored.config->UsbPort, 36), "Port_#0001");
}

// An edit and a Reset both happen before Cancel, which shows that they change the open dialog
// alone and reach the library only when it is confirmed.
TEST_F(ControllerTest, EditCancelledStoresNothing) {
    lib.addFrame(makeFrame(1, validTouchParam()));
    start();
    connect();
    lib.clearCalls();
    host->queueModalScript({nullptr, [](platform::Dialog& d, FakeDialogHost& h) {
                                h.type(IDC_DS_TUIO_PORT, "1234");
                                h.click(d, IDC_DS_RESET);
                                h.click(d, platform::kIdCancel);
                            }});
    click(IDC_EDIT);
    EXPECT_TRUE(lib.storedHostConfigs().empty());
}

// With no frame announced there is no selection. Each button must stop at its message, before it
// reads a configuration, stores one or opens a dialog.
TEST_F(ControllerTest, EditAndDeleteNeedASelection) {
    start();
    click(IDC_EDIT);
    click(IDC_DELETE);
    EXPECT_EQ(messages(), (std::vector<std::string>{"The device is not selected.!",
                                                    "The device is not selected.!"}));
    EXPECT_TRUE(lib.callsOf("setHostConfig").empty());
    EXPECT_TRUE(lib.callsOf("getHostConfig").empty());
    EXPECT_TRUE(host->modalTemplates().empty());
}

// Connecting leaves the frame selected, so Delete works without a click in the list. A deletion is
// recorded as a store for device 6 with no configuration in it.
TEST_F(ControllerTest, DeleteRemovesTheStoredConfigurationWithoutAsking) {
    lib.addFrame(makeFrame(6, validTouchParam()));
    start();
    connect();
    click(IDC_DELETE);
    ASSERT_EQ(lib.storedHostConfigs().size(), 1u);
    EXPECT_EQ(lib.storedHostConfigs()[0].device, 6);
    EXPECT_FALSE(lib.storedHostConfigs()[0].config.has_value());
    EXPECT_TRUE(messages().empty());
}

// The default belongs to no frame, so it is stored under device -1 and needs neither an attached
// frame nor a selection. The empty end result shows that the dialog is still open afterwards.
TEST_F(ControllerTest, SaveAsDefaultStoresUnderMinusOneAndStaysOpen) {
    start();
    DisplayDialog d(&dlg, testsupport::sampleHostConfig(1));
    d.host->type(IDC_DS_TUIO_PORT, "3333");
    d.host->click(d.dialog, IDC_DS_SAVE_DEFAULT);
    ASSERT_EQ(lib.storedHostConfigs().size(), 1u);
    EXPECT_EQ(lib.storedHostConfigs()[0].device, -1);
    EXPECT_EQ(+lib.storedHostConfigs()[0].config->TuioPort, 3333);
    EXPECT_EQ(d.host->messageTexts(),
              std::vector<std::string>{"Vexitra.ini\nComplete the Save as Default"});
    EXPECT_FALSE(d.host->endResult().has_value());
}

// Out-of-range numbers wrap instead of being refused or clamped, and text that is empty or not a
// number becomes 0.
TEST_F(ControllerTest, DisplayNumberAndPortKeepTheirLowBits) {
    start();
    struct Case {
        const char* displayNo;
        const char* port;
        int expectDisplay;
        int expectPort;
    };
    for (const Case c : {Case{"2", "3333", 2, 3333}, Case{"300", "70000", 44, 4464},
                         Case{"", "x", 0, 0}}) {
        DisplayDialog d(&dlg, testsupport::sampleHostConfig(1));
        d.host->type(IDC_DS_DISPLAY_NO, c.displayNo);
        d.host->type(IDC_DS_TUIO_PORT, c.port);
        // ExchangeFromControls has to come first: it reads the controls into the dialog, and
        // ApplyResult then writes those values into the record it is given.
        d.dialog.ExchangeFromControls();
        vexitra::HostConfig out = d.dialog.m_Config;
        d.dialog.ApplyResult(out);
        EXPECT_EQ(out.DisplayNo, c.expectDisplay) << c.displayNo;
        EXPECT_EQ(+out.TuioPort, c.expectPort) << c.port;
        // Reopened, the stored number reads back the same.
        DisplayDialog again(&dlg, out);
        // The form shows the number that was kept, 44 for a typed 300, so opening and confirming
        // again changes nothing further.
        EXPECT_EQ(again.host->getText(IDC_DS_DISPLAY_NO), std::to_string(c.expectDisplay));
    }
}

// Takes the stored address text into the address control and out again. Octets missing at the end
// count as zero: "10.1" fills the two high bytes with 0A and 01, giving 0x0A010000, and is written
// back with all four octets.
TEST_F(ControllerTest, AddressTextRoundTripsAndBadTextLeavesZeros) {
    start();
    struct Case {
        const char* text;
        std::uint32_t value;
        const char* back;
    };
    for (const Case c : {Case{"192.168.0.10", 0xC0A8000Au, "192.168.0.10"},
                         Case{"10.1", 0x0A010000u, "10.1.0.0"}, Case{"", 0u, "0.0.0.0"}}) {
        auto config = testsupport::sampleHostConfig(1);
        vexitra::setFieldText(config.TuioAddress, sizeof config.TuioAddress, c.text);
        DisplayDialog d(&dlg, config);
        EXPECT_EQ(d.host->ipAddress(IDC_DS_TUIO_ADDRESS), c.value) << c.text;
        d.dialog.ExchangeFromControls();
        vexitra::HostConfig out = d.dialog.m_Config;
        d.dialog.ApplyResult(out);
        EXPECT_EQ(vexitra::fieldText(out.TuioAddress, sizeof out.TuioAddress), c.back);
    }
}

// The group has four buttons, 0 to 3, so 7 matches none. Reading a group with nothing checked
// gives -1, and that replaces the 7 in the record.
TEST_F(ControllerTest, ValueOutsideARadioGroupLeavesItUncheckedAndStoresMinusOne) {
    start();
    auto config = testsupport::sampleHostConfig(1);
    config.Rotation = 7;
    DisplayDialog d(&dlg, config);
    for (int id : {IDC_DS_ROTATION_0, IDC_DS_ROTATION_90, IDC_DS_ROTATION_180, IDC_DS_ROTATION_270})
        EXPECT_FALSE(d.host->isChecked(id));
    d.dialog.ExchangeFromControls();
    vexitra::HostConfig out = d.dialog.m_Config;
    d.dialog.ApplyResult(out);
    EXPECT_EQ(out.Rotation, -1);
}

TEST_F(ControllerTest, DisplayCalibrationGates) {
    start();
    auto calibrated = testsupport::sampleHostConfig(1);
    // Index 2 is the x shift, which is 0 in the identity, so this one value is enough to make the
    // record count as calibrated.
    calibrated.DisplayCalibration[2] = 4.5f;
    {
        DisplayDialog d(&dlg, calibrated);
        d.host->click(d.dialog, IDC_DS_CALIBRATION);
        EXPECT_EQ(d.host->messageTexts(),
                  std::vector<std::string>{" Please retry after \"Reset and Setting\"."});
        // Reset sets the identity, and Calibration goes straight on.
        d.host->click(d.dialog, IDC_DS_RESET);
        d.host->click(d.dialog, IDC_DS_CALIBRATION);
        EXPECT_EQ(d.host->modalTemplates(), std::vector<int>{IDD_DRAWBOARD});
    }
    {
        DisplayDialog d(&dlg, testsupport::sampleHostConfig(1));
        d.host->click(d.dialog, IDC_DS_MOUSE_TOUCH_ONLY);  // the selection of the moment counts
        d.host->click(d.dialog, IDC_DS_CALIBRATION);
        EXPECT_EQ(d.host->messageTexts(), std::vector<std::string>{"Mouse emulation Disable."});
        EXPECT_TRUE(d.host->modalTemplates().empty());
    }
}

// Runs the board as a child of the display dialog. The targets on a 1000 x 800 board are (100,
// 80), (900, 80) and (100, 720), and each touch below lands 10 px under its target.
TEST_F(ControllerTest, DisplayCalibrationResultComesBackIntoTheRecord) {
    start();
    DisplayDialog d(&dlg, testsupport::sampleHostConfig(2));
    // Must be set before the click that creates the board, since the target positions follow from
    // its client size.
    d.host->setChildClientSize({1000, 800});
    d.host->queueModalScript({nullptr, [](platform::Dialog& dialog, FakeDialogHost& h) {
                                  auto& board = static_cast<CDrawBoardDlg&>(dialog);
                                  EXPECT_TRUE(board.m_bTiedToDisplay);
                                  EXPECT_EQ(board.m_Mode, CDrawBoardDlg::kModeCalibration);
                                  for (platform::Point p : {platform::Point{100, 90},
                                                            platform::Point{900, 90},
                                                            platform::Point{100, 730}}) {
                                      board.OnLButtonDown(p.x, p.y, platform::kMkLButton);
                                      board.OnLButtonUp(p.x, p.y, 0);
                                  }
                                  h.click(dialog, IDC_BOARD_OK);
                              }});
    d.host->click(d.dialog, IDC_DS_CALIBRATION);
    // Index 5 is the y shift and index 4 the y scale: a touch at y 90 becomes 1 * 90 - 10 = 80,
    // the height of the target.
    EXPECT_FLOAT_EQ(+d.dialog.m_Config.DisplayCalibration[5], -10.0f);
    EXPECT_FLOAT_EQ(+d.dialog.m_Config.DisplayCalibration[4], 1.0f);
    // Nothing is stored by the calibration itself.
    EXPECT_TRUE(lib.storedHostConfigs().empty());
}
