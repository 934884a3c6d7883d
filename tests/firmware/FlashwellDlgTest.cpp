// Flashwell's procedure as the operator meets it: the listing, the buttons
// each kind of frame enables, the boot loader switch, the confirmed upgrade
// streamed one piece per acknowledgement, the default settings, and what
// interrupts or refuses each step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "tests/firmware/FlashwellFixture.h"

namespace firmwaretest {
namespace {

using testsupport::LibraryCall;

// The order matters: the expected vectors in the tests below list Enter, Default, Select and
// Upgrade in this sequence.
const int kButtons[] = {IDC_ENTER_UPGRADE, IDC_DEFAULT_SETTING, IDC_SELECT_FILE, IDC_UPGRADE};

std::vector<bool> buttonStates(const testsupport::FakeDialogHost& h) {
    std::vector<bool> s;
    for (int id : kButtons) s.push_back(h.isEnabled(id));
    return s;
}

// ---------------------------------------------------------------- start-up

TEST_F(FlashwellTest, StartUpBindsRegistersAndLocksTheButtons) {
    // Capturing begins before start(), because the load line is printed while the dialog
    // initializes.
    testing::internal::CaptureStdout();
    start();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, ">>>>>Load Dll success\n");
    // Registration is the one library call at start-up. Frames are not enumerated until a
    // device-change notice comes, which is why the list is still empty at the end of this test.
    EXPECT_EQ(lib.callNames(), std::vector<std::string>{"registerVexitraUSBEvent"});
    EXPECT_EQ(lib.registeredWindow(), host->windowHandle());
    ASSERT_EQ(host->systemMenuItems().size(), 1u);
    EXPECT_EQ(host->systemMenuItems()[0], (std::pair<int, std::string>{16, "Flashwell About(&A)..."}));
    EXPECT_EQ(host->windowIcon(), IDR_MAINFRAME);
    const auto& list = host->list(IDC_DEVICE_LIST);
    ASSERT_EQ(list.columns.size(), 2u);
    EXPECT_EQ(list.columns[0], (std::pair<std::string, int>{"Device Name", 210}));
    EXPECT_EQ(list.columns[1], (std::pair<std::string, int>{"Ver", 60}));
    EXPECT_TRUE(list.fullRowSelect);
    EXPECT_EQ(list.iconId, IDI_DEVICE);
    for (int id : kButtons) EXPECT_FALSE(enabled(id)) << id;
    // Room for the 8192 progress lines of a full-size transfer, and more.
    EXPECT_GE(host->textLimit(IDC_LOG), 8192 * 40);
    EXPECT_TRUE(host->unknownIds().empty());
    EXPECT_TRUE(lib.frames().empty() && host->list(IDC_DEVICE_LIST).rows.empty());
}

TEST_F(FlashwellTest, WithoutTheLibraryTheProgramEndsWithItsTwoMessages) {
    // A loader that returns null stands for a library that couldn't be loaded; the dialog reports
    // it twice, first as an error, then under its own name, and asks to end with code 0.
    dlg.setLibraryLoader([] { return nullptr; });
    start();
    ASSERT_EQ(host->messages().size(), 2u);
    EXPECT_EQ(host->messages()[0].text, "Failed to load Vexitra USB DLL");
    EXPECT_EQ(host->messages()[0].caption, "Error");
    EXPECT_EQ(host->messages()[0].flags, platform::kMbIconError);
    EXPECT_EQ(host->messages()[1].text, "Load Dll fail");
    EXPECT_EQ(host->messages()[1].caption, "Flashwell");
    EXPECT_EQ(host->exitCode(), 0);
    // Notifications before binding are ignored.
    connect();
    ack();
    EXPECT_TRUE(lib.calls().empty());
}

// ---------------------------------------------------------------- listing

TEST_F(FlashwellTest, ListingOneFrameUnlessExpert) {
    struct Case {
        const char* app;
        int frames;
        int rows;
        bool box;
    };
    // The application name alone sets the mode: a final capital X makes the program list each
    // frame, while the plain one keeps the first and shows a box when there are more.
    const Case cases[] = {
        {"Flashwell", 1, 1, false},
        {"Flashwell", 2, 1, true},
        {"FlashwellX", 2, 2, false},
        {"Flashwellx", 2, 1, true},  // the lower-case letter is not the expert letter
    };
    for (const Case& c : cases) {
        // The fake library outlives the loop while each case gets a new host and dialog, so the
        // frames of the case before have to be removed first.
        testsupport::FakeFrameLibrary::active().frames().clear();
        auto h = testsupport::FakeDialogHost::fromTemplate(kRcPath, IDD_FLASHWELL_DIALOG);
        CFlashwellDlg d;
        d.setLibraryLoader([this] { return lib.makeLibrary(); });
        for (int i = 0; i < c.frames; ++i) lib.addFrame(makeFrame(7 + i, 0));
        h->setApplicationName(c.app);
        h->init(d);
        // The notice is sent twice to prove that the list is rebuilt: a listing that only appended
        // would end up with twice the rows.
        for (int change = 0; change < 2; ++change) d.OnLibraryMessage(0x503, c.frames);
        const auto& list = h->list(IDC_DEVICE_LIST);
        ASSERT_EQ(static_cast<int>(list.rows.size()), c.rows) << c.app << " " << c.frames;
        EXPECT_EQ(list.rows[0].cells[0], "Frame 7/IR");
        EXPECT_EQ(list.rows[0].cells[1], "3.7");
        EXPECT_EQ(list.rows[0].data, 7);
        EXPECT_EQ(list.rows[0].image, 0);
        // A rebuilt list has no selection, so the operator must click a row again after each
        // device change.
        EXPECT_EQ(list.selection, -1);
        // The box comes at every device change.
        const std::vector<std::string> expected =
            c.box ? std::vector<std::string>(2, "Only one of the devices are supported.")
                  : std::vector<std::string>{};
        EXPECT_EQ(h->messageTexts(), expected) << c.app;
        EXPECT_EQ(d.m_bExpertMode, std::string(c.app) == "FlashwellX");
    }
}

TEST_F(FlashwellTest, DeviceChangeTracesTheFrames) {
    testsupport::FakeFrame f = makeFrame(7, 2, "Boot/UTB");
    f.vid = 0x1FF7;
    // Chosen to show the trace format: the number is printed in hexadecimal without leading zeros,
    // so 0x0AB1 appears as AB1.
    f.pid = 0x0AB1;
    lib.addFrame(f);
    start();
    // Started after start() so that the load line doesn't end up in the captured text.
    testing::internal::CaptureStdout();
    connect();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              ">>>>>>>> connect = 1\ncount=>1\n"
              ">>>>>>>>>>Name=Boot/UTB  Ver=3.7  devicetype=2, usbindexNo=7 VID=1FF7  PID=AB1 \n");
    EXPECT_EQ(lib.callsOf("getDeviceinfo2").size(), 1u);
    // The library is asked by enumeration index, 0 here, and not by the frame's own number, 7.
    EXPECT_EQ(lib.callsOf("getDeviceinfo2")[0].args[0], 0);
}

// A count from a faulty library must not keep the window enumerating.
TEST_F(FlashwellTest, AnAbsurdDeviceCountIsClampedToWhatABusHolds) {
    lib.addFrame(makeFrame(7, 0));
    // The expert name is needed: the plain program keeps one row whatever the count, so the limit
    // on rows wouldn't show.
    start("FlashwellX");
    // One frame was added, but the notice claims 100000. The bound applies to the reads as well as
    // to the rows, so the loop ends however wrong the count is.
    dlg.OnLibraryMessage(0x503, 100000);
    EXPECT_EQ(lib.callsOf("getDeviceinfo2").size(),
              static_cast<std::size_t>(CFlashwellDlg::kMaxListedFrames));
    EXPECT_EQ(host->list(IDC_DEVICE_LIST).rows.size(),
              static_cast<std::size_t>(CFlashwellDlg::kMaxListedFrames));
    EXPECT_EQ(host->list(IDC_DEVICE_LIST).rows[0].data, 7);
    EXPECT_FALSE(dlg.m_bBusy);
}

// An operator who sees files fail to decrypt can tell the phrase is not the
// program's own; the phrase itself never reaches the log.
TEST_F(FlashwellTest, APassPhraseFromTheSettingIsNamedInTheLog) {
    const char* const phrase = "{00000000-1111-2222-3333-444444444444}";
    // The environment belongs to the whole process, so the value found here is put back at the end
    // for the tests that run later.
    const char* const saved = std::getenv(firmware::kPassPhraseVariable);
    // Copied at once, because the pointer from getenv may no longer be valid after setenv or
    // unsetenv.
    const std::string savedValue = saved ? saved : "";
    // Unset, empty and filled. An empty value counts as unset and adds no line to the log.
    for (const char* value : {static_cast<const char*>(nullptr), "", phrase}) {
        if (value) setenv(firmware::kPassPhraseVariable, value, 1);
        else unsetenv(firmware::kPassPhraseVariable);
        // The line is written at start-up, so each value needs a new dialog and a new host with an
        // empty log.
        auto h = testsupport::FakeDialogHost::fromTemplate(kRcPath, IDD_FLASHWELL_DIALOG);
        CFlashwellDlg d;
        d.setLibraryLoader([this] { return lib.makeLibrary(); });
        h->init(d);
        const std::string text = h->control(IDC_LOG)->richText;
        if (value && *value) {
            EXPECT_EQ(text, "-> The firmware pass phrase comes from the setting "
                            "VEXITRA_FW_PASSPHRASE.\r\n");
        } else {
            EXPECT_EQ(text, "") << (value ? "empty" : "unset");
        }
        // A middle part of the phrase is searched for, not the whole, so that a shortened or
        // partly hidden phrase in the log would also be caught.
        EXPECT_EQ(text.find("1111-2222"), std::string::npos);
    }
    if (saved) setenv(firmware::kPassPhraseVariable, savedValue.c_str(), 1);
    else unsetenv(firmware::kPassPhraseVariable);
}

// ---------------------------------------------------------------- row click

TEST_F(FlashwellTest, RowClickEnablesButtonsByKindOfFrame) {
    struct Case {
        const char* what;
        int devicetype, vid, pid;
        std::vector<bool> buttons;  // Enter, Default, Select, Upgrade
        std::vector<std::string> boxes;
    };
    // Device type 2 outranks the model: the same vendor and product pair gives Select alone as a
    // boot loader, but Default, Select and the box as type 0. Both numbers have to match; the
    // vendor alone leaves the frame an ordinary one. Upgrade stays off in these cases and comes on
    // in the upgrade tests, once a file has been chosen.
    const Case cases[] = {
        {"boot loader", 2, 0x1FF7, 0x0013, {false, false, true, false}, {}},
        {"boot loader of the direct-upgrade model", 2, CFlashwellDlg::kDirectUpgradeVid,
         CFlashwellDlg::kDirectUpgradePid, {false, false, true, false}, {}},
        {"direct-upgrade model", 0, CFlashwellDlg::kDirectUpgradeVid,
         CFlashwellDlg::kDirectUpgradePid, {false, true, true, false},
         {"this device firmware can be upgraded without changing mode"}},
        {"ordinary frame", 0, 0x1FF7, 0x0013, {true, true, false, false}, {}},
        {"only the vendor matches", 1, CFlashwellDlg::kDirectUpgradeVid, 0x0013,
         {true, true, false, false}, {}},
    };
    for (const Case& c : cases) {
        lib.frames().clear();
        auto h = testsupport::FakeDialogHost::fromTemplate(kRcPath, IDD_FLASHWELL_DIALOG);
        CFlashwellDlg d;
        d.setLibraryLoader([this] { return lib.makeLibrary(); });
        testsupport::FakeFrame f = makeFrame(9, c.devicetype);
        f.vid = c.vid;
        f.pid = c.pid;
        lib.addFrame(f);
        h->setApplicationName("Flashwell");
        h->init(d);
        d.OnLibraryMessage(0x503, 1);
        h->clickRow(d, IDC_DEVICE_LIST, 0);
        EXPECT_EQ(buttonStates(*h), c.buttons) << c.what;
        EXPECT_EQ(h->messageTexts(), c.boxes) << c.what;
        EXPECT_EQ(d.m_nDeviceType, c.devicetype) << c.what;
    }
}

TEST_F(FlashwellTest, RowClickRereadsTheFrameByItsEnumerationIndex) {
    // usbindexNo 12 at index 1: the re-read must ask for index 1.
    lib.addFrame(makeFrame(30, 0));
    lib.addFrame(makeFrame(12, 2));
    // The plain program would list the first frame only, leaving no second row to click.
    start("FlashwellX");
    connect();
    // Drops the reads made by the listing, so the single call counted below belongs to the click.
    lib.clearCalls();
    clickRow(1);
    ASSERT_EQ(lib.callsOf("getDeviceinfo2").size(), 1u);
    EXPECT_EQ(lib.callsOf("getDeviceinfo2")[0].args[0], 1);
    // The two frames differ in type, 0 and 2, so a read of the wrong index would show here as
    // well.
    EXPECT_EQ(dlg.m_nDeviceType, 2);
    EXPECT_TRUE(enabled(IDC_SELECT_FILE));
}

TEST_F(FlashwellTest, RowClickDoesNothingWhileBusyOrWithoutSelection) {
    lib.addFrame(makeFrame(7, 0));
    start();
    connect();
    // Clicking the empty area of the list selects nothing, and the handler must return before it
    // asks the library for a frame.
    clickRow(-1);
    EXPECT_TRUE(lib.callsOf("getDeviceinfo2").size() == 1u);  // the listing's only
    clickRow(0);
    click(IDC_ENTER_UPGRADE);  // busy until the next device change
    host->enable(IDC_SELECT_FILE, false);
    const auto before = buttonStates(*host);
    // If this click got through, Enter and Default would come on again for this ordinary frame and
    // the library would be read a third time. The two reads counted below are the listing and the
    // first click.
    clickRow(0);
    EXPECT_EQ(buttonStates(*host), before);
    EXPECT_EQ(lib.callsOf("getDeviceinfo2").size(), 2u);
}

// ---------------------------------------------------------------- boot loader

TEST_F(FlashwellTest, EnterUpgradeModeWarnsThenSwitchesTheSelectedFrame) {
    lib.addFrame(makeFrame(7, 0));
    start();
    connect();
    clickRow(0);
    testing::internal::CaptureStdout();
    // The wait box comes before the switch, as a restarting frame drops off the bus and the
    // operator has to know in advance that this is expected.
    click(IDC_ENTER_UPGRADE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "usbindexno = 7");
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "Wait until 'Vexitra Touch Bootloader UTB' device appears (approx 15sec)"});
    ASSERT_EQ(lib.callsOf("setBootMode").size(), 1u);
    // The library gets the frame's own number, 7, and not its position in the list, 0.
    EXPECT_EQ(lib.callsOf("setBootMode")[0].args, std::vector<std::intptr_t>{7});
    // The call returns long before the frame is back, so the dialog stays locked until a
    // device-change notice ends the wait. Without that a second command could go to a frame that
    // is restarting.
    EXPECT_TRUE(dlg.m_bBusy);
    for (int id : kButtons) EXPECT_FALSE(enabled(id)) << id;
    // Busy: a second click is ignored.
    click(IDC_ENTER_UPGRADE);
    EXPECT_EQ(lib.callsOf("setBootMode").size(), 1u);

    // The frame comes back as its boot loader.
    lib.frames()[0].devicetype = 2;
    connect();
    EXPECT_FALSE(dlg.m_bBusy);
    clickRow(0);
    EXPECT_EQ(buttonStates(*host), (std::vector<bool>{false, false, true, false}));
}

TEST_F(FlashwellTest, EnterUpgradeModeNeedsASelectedRow) {
    lib.addFrame(makeFrame(7, 0));
    start("FlashwellX");  // the expert's buttons stay usable without a click
    connect();
    // Turned on by hand, so that the refusal below comes from the handler's own check of the
    // selection and not from a disabled button.
    host->enable(IDC_ENTER_UPGRADE, true);
    click(IDC_ENTER_UPGRADE);
    // Here a missing selection is reported in a box; the default setting and the upgrade write a
    // red log line instead.
    EXPECT_EQ(messages(), std::vector<std::string>{"The device is not selected!"});
    EXPECT_TRUE(lib.callsOf("setBootMode").empty());
    // In expert mode, no wait box.
    clickRow(0);
    click(IDC_ENTER_UPGRADE);
    // Still the one refusal from before, so the switch itself added no box.
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(lib.callsOf("setBootMode").size(), 1u);
}

// ---------------------------------------------------------------- upgrade

TEST_F(FlashwellTest, HundredByteImageGoesOutIn32ByteStepsOnePerAcknowledgement) {
    // 100 isn't a multiple of 32, so the last piece is a short one: 32 + 32 + 32 + 4.
    const auto plain = sampleImage(100);
    const std::string path = writeEncrypted("fw100.enc", plain);
    bootLoaderWithFile(path);
    EXPECT_EQ(host->getText(IDC_FILE_PATH), path);
    EXPECT_EQ(dlg.m_strFileName, "fw100.enc");
    // Choosing a file shows the full path in its field but only the bare file name in the log.
    EXPECT_EQ(log(), "-> Select firmware file =fw100.enc\r\n");
    EXPECT_TRUE(enabled(IDC_UPGRADE));

    click(IDC_UPGRADE);
    ASSERT_EQ(host->messages().size(), 2u);
    EXPECT_EQ(host->messages()[0].text,
              "You have chosen fw100.enc file. \nMake sure this matches the touch screen model. Continue?");
    EXPECT_EQ(host->messages()[0].caption, "Warrning!!");
    EXPECT_EQ(host->messages()[0].flags, platform::kMbOkCancel | platform::kMbIconWarning);
    EXPECT_EQ(host->messages()[1].text, "Never disconnect the USB cable!");
    ASSERT_EQ(lib.callsOf("firmWareUpdate").size(), 1u);
    // The transfer is announced with the frame's number and the length of the image, 100, before
    // any of its bytes go out. The data then waits for the library's first acknowledgement.
    EXPECT_EQ(lib.callsOf("firmWareUpdate")[0].args, (std::vector<std::intptr_t>{5, 100}));
    EXPECT_FALSE(enabled(IDC_UPGRADE));
    EXPECT_FALSE(enabled(IDC_ENTER_UPGRADE));
    EXPECT_EQ(host->control(IDC_PROGRESS)->rangeMax, 100);
    EXPECT_TRUE(lib.callsOf("writeRawData").empty());

    testing::internal::CaptureStdout();
    // Running totals after each acknowledgement; the last is 100 and not 128, because the final
    // piece is cut to what is left.
    const int expectedWritten[] = {32, 64, 96, 100};
    for (int i = 0; i < 4; ++i) {
        ack();
        EXPECT_EQ(host->pos(IDC_PROGRESS), expectedWritten[i]);
    }
    // Each acknowledgement leads to exactly one write. Sending ahead would put two write lines in
    // a row here.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "firmware ack\npWriteRawData\nfirmware ack\npWriteRawData\n"
              "firmware ack\npWriteRawData\nfirmware ack\npWriteRawData\n");
    std::vector<std::intptr_t> sizes;
    for (const LibraryCall& c : lib.callsOf("writeRawData")) {
        EXPECT_EQ(c.args[0], 0);
        sizes.push_back(c.args[2]);
    }
    EXPECT_EQ(sizes, (std::vector<std::intptr_t>{32, 32, 32, 4}));
    // The file on disk is encrypted, so equality with the plain image shows that decryption came
    // before sending and that no piece was lost, repeated or reordered.
    EXPECT_EQ(lib.rawData(), plain);
    // All bytes are out, but the last piece has not been acknowledged yet, so the transfer isn't
    // complete.
    EXPECT_FALSE(dlg.m_bCompleted);

    // Whatever the buttons show by now, the completion decides: the plain
    // program leaves Upgrade and Enter Firmware Upgrade mode disabled.
    host->enable(IDC_UPGRADE, true);
    host->enable(IDC_ENTER_UPGRADE, true);
    ack();  // the fifth completes
    EXPECT_EQ(lib.callsOf("writeRawData").size(), 4u);
    EXPECT_TRUE(dlg.m_bCompleted);
    EXPECT_FALSE(enabled(IDC_UPGRADE));
    EXPECT_FALSE(enabled(IDC_ENTER_UPGRADE));
    EXPECT_EQ(log(),
              "-> Select firmware file =fw100.enc\r\n"
              " --Written byte = 32-- \r\n --Written byte = 64-- \r\n"
              " --Written byte = 96-- \r\n --Written byte = 100-- \r\n"
              " --Complete Written byte = 100-- \r\n");
    const auto& colours = host->control(IDC_LOG)->richColors;
    // One line for the chosen file in black, then four progress lines and the completion line in
    // red.
    ASSERT_EQ(colours.size(), 6u);
    EXPECT_EQ(colours[0], platform::rgb(0, 0, 0));
    for (std::size_t i = 1; i < colours.size(); ++i) EXPECT_EQ(colours[i], platform::rgb(255, 0, 0));

    // The frame comes back: the completion box, once.
    lib.frames()[0].devicetype = 0;
    // The box waits for this notice, not for the last acknowledgement: m_bCompleted carries the
    // result over until the frame is back, and is cleared when the box is shown. The second notice
    // therefore finds nothing to report.
    connect();
    EXPECT_EQ(messages().back(), "Upgrade Complete!");
    EXPECT_FALSE(dlg.m_bCompleted);
    EXPECT_FALSE(dlg.m_bBusy);
    connect();
    EXPECT_EQ(messages().back(), "Upgrade Complete!");
    const auto shown = messages();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Upgrade Complete!"), 1);
}

TEST_F(FlashwellTest, EmptyImageCompletesOnTheFirstAcknowledgement) {
    // A length of 0 isn't refused. The transfer is announced with 0 bytes, and since nothing is
    // left to send, the first acknowledgement goes straight to completion.
    bootLoaderWithFile(writeEncrypted("empty.enc", {}));
    click(IDC_UPGRADE);
    ASSERT_EQ(lib.callsOf("firmWareUpdate").size(), 1u);
    EXPECT_EQ(lib.callsOf("firmWareUpdate")[0].args, (std::vector<std::intptr_t>{5, 0}));
    ack();
    EXPECT_TRUE(lib.callsOf("writeRawData").empty());
    EXPECT_TRUE(dlg.m_bCompleted);
    EXPECT_NE(log().find(" --Complete Written byte = 0-- \r\n"), std::string::npos);
}

TEST_F(FlashwellTest, FullSizeImageFillsTheWholeProgressRange) {
    // Above 65535 bytes, so a 16-bit progress range would stop short.
    const auto plain = sampleImage(0x3FFFF);
    bootLoaderWithFile(writeEncrypted("full.enc", plain));
    click(IDC_UPGRADE);
    EXPECT_EQ(host->control(IDC_PROGRESS)->rangeMin, 0);
    EXPECT_EQ(host->control(IDC_PROGRESS)->rangeMax, 262143);
    // 262143 = 8191 * 32 + 31, so there are 8192 pieces with 31 bytes in the last, and one more
    // acknowledgement to complete.
    EXPECT_EQ(ackUntilComplete(), 8193);
    ASSERT_EQ(lib.callsOf("writeRawData").size(), 8192u);
    EXPECT_EQ(lib.callsOf("writeRawData").back().args[2], 31);
    EXPECT_EQ(host->pos(IDC_PROGRESS), 262143);
    EXPECT_EQ(lib.rawData(), plain);
    const std::string text = log();
    const std::string last = " --Complete Written byte = 262143-- \r\n";
    // Stops the test before the subtraction below, which would wrap around to a huge unsigned
    // offset if the log were shorter than the line.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    // The whole log fits the limit the dialog gave its control.
    EXPECT_LT(static_cast<int>(text.size()), host->textLimit(IDC_LOG));
}

TEST_F(FlashwellTest, ProgressGathersBetweenViewsAndEveryLineArrives) {
    // A long interval: the first piece shows at once, the next ones gather
    // until the timer fires, completion or a device change shows them.
    dlg.setViewInterval(60000);
    bootLoaderWithFile(writeEncrypted("fw.enc", sampleImage(200)));
    click(IDC_UPGRADE);
    ack();
    EXPECT_EQ(host->pos(IDC_PROGRESS), 32);
    // After these two, 96 bytes have gone out while the bar still stands at 32. Only the display
    // is held back; the transfer must keep its pace, since the library waits for the next piece.
    ack();
    ack();
    EXPECT_EQ(lib.callsOf("writeRawData").size(), 3u);  // one piece per acknowledgement still
    EXPECT_EQ(host->pos(IDC_PROGRESS), 32);
    // However many pieces gather, one timer is enough to show them.
    EXPECT_EQ(host->timers().count(CFlashwellDlg::kViewTimer), 1u);
    // Called directly, so the test doesn't have to wait for the 60 seconds to pass.
    dlg.OnTimer(CFlashwellDlg::kViewTimer);
    EXPECT_EQ(host->pos(IDC_PROGRESS), 96);
    // The timer is stopped once the view has caught up; the next held-back piece has to start it
    // again.
    EXPECT_TRUE(host->timers().empty());
    EXPECT_NE(log().find(" --Written byte = 96-- \r\n"), std::string::npos);
    // Completion shows what is still gathered without waiting for the timer, so neither the bar
    // nor the log can stop short of the end.
    ackUntilComplete();
    EXPECT_EQ(host->pos(IDC_PROGRESS), 200);
    std::string expected = "-> Select firmware file =fw.enc\r\n";
    // Lines for 32, 64, 96, 128, 160 and 192; the short last piece of 8 bytes brings the total to
    // 200 and is added after the loop. Gathering may delay lines but must neither merge nor drop
    // them.
    for (int w = 32; w < 200; w += 32) expected += " --Written byte = " + std::to_string(w) + "-- \r\n";
    expected += " --Written byte = 200-- \r\n --Complete Written byte = 200-- \r\n";
    EXPECT_EQ(log(), expected);
    EXPECT_TRUE(host->timers().empty());
}

TEST_F(FlashwellTest, DeviceChangeShowsTheGatheredProgress) {
    dlg.setViewInterval(60000);
    bootLoaderWithFile(writeEncrypted("fw.enc", sampleImage(200)));
    click(IDC_UPGRADE);
    ack();
    ack();
    ack();
    // The notice ends the transfer, so no later piece would bring the held-back progress into
    // view. It is shown now and the timer removed, or it would fire for a transfer that no longer
    // exists.
    connect();
    EXPECT_EQ(host->pos(IDC_PROGRESS), 96);
    EXPECT_NE(log().find(" --Written byte = 96-- \r\n"), std::string::npos);
    EXPECT_TRUE(host->timers().empty());
}

TEST_F(FlashwellTest, FileLongerThanTheImageBufferIsRefused) {
    // 0x40000 is 262144 bytes, just one more than the largest accepted image of 262143.
    bootLoaderWithFile(writeRaw("big.enc", std::vector<std::uint8_t>(0x40000, 0xA5)));
    click(IDC_UPGRADE);
    // Two warnings and then the error: the file is read only after the operator has confirmed.
    ASSERT_EQ(host->messages().size(), 3u);
    EXPECT_EQ(host->messages()[2].caption, "Error");
    EXPECT_NE(host->messages()[2].text.find("too large: 262144 bytes"), std::string::npos);
    EXPECT_NE(host->messages()[2].text.find("262143"), std::string::npos);
    EXPECT_TRUE(lib.callsOf("firmWareUpdate").empty());
    // A refused file must not leave the dialog locked. No device change would come to release it,
    // as the frame was never told of an upgrade.
    EXPECT_FALSE(dlg.m_bBusy);
    // An acknowledgement that comes without a running transfer must not start one.
    ack();
    EXPECT_TRUE(lib.callsOf("writeRawData").empty());
}

TEST_F(FlashwellTest, UnopenableFileShowsFileOpenError) {
    // The file is never created. Choosing it succeeds all the same, since it is not opened before
    // Upgrade is clicked.
    bootLoaderWithFile(::testing::TempDir() + "gone_away.enc");
    click(IDC_UPGRADE);
    ASSERT_EQ(host->messages().size(), 3u);
    EXPECT_EQ(host->messages()[2].text, "File Open Error!");
    EXPECT_EQ(host->messages()[2].caption, "Error");
    EXPECT_TRUE(lib.callsOf("firmWareUpdate").empty());
}

TEST_F(FlashwellTest, FailedDecryptionStartsNoTransferAndSendsNothing) {
    using platform::CipherStatus;
    const std::pair<CipherStatus, const char*> failures[] = {
        {CipherStatus::CreateHashFailed, "Error CryptCreateHash"},
        {CipherStatus::HashDataFailed, "Error CryptHashData"},
        {CipherStatus::DeriveKeyFailed, "Error CryptDeriveKey"},
        {CipherStatus::NoContext, "Error CryptAcquireContext"},
        {CipherStatus::CipherFailed, "Error CryptDecrypt"},
    };
    // The content doesn't matter here, because the cipher is replaced below and reports its
    // failure without reading it.
    bootLoaderWithFile(writeRaw("fw.enc", sampleImage(64)));
    for (const auto& [status, text] : failures) {
        // The buffer is left untouched, so it still holds the bytes as read from the file: just
        // what would be sent if the failure were ignored. The status is copied through an
        // init-capture, since before C++20 a lambda can't capture a structured binding by name.
        dlg.setCipher([status = status](std::uint8_t*, std::size_t) { return status; });
        // Turned on again for each round, so that no case depends on the button state the failure
        // before it left.
        host->enable(IDC_UPGRADE, true);
        const auto before = host->messages().size();
        click(IDC_UPGRADE);
        // Two warnings and the error text in each round. The count is relative because the
        // messages of earlier rounds stay in the host.
        ASSERT_EQ(host->messages().size(), before + 3) << text;
        EXPECT_EQ(host->messages().back().text, text);
        EXPECT_EQ(host->messages().back().caption, "Flashwell");
        EXPECT_TRUE(lib.callsOf("firmWareUpdate").empty()) << text;
        EXPECT_FALSE(dlg.m_bBusy);
        ack();  // nothing enciphered may leave
        EXPECT_TRUE(lib.callsOf("writeRawData").empty()) << text;
    }
}

TEST_F(FlashwellTest, UpgradeRefusalsInTheirOrder) {
    // Not a boot loader: refused before anything else.
    lib.addFrame(makeFrame(7, 0));
    start();
    connect();
    clickRow(0);
    // Upgrade is disabled for an ordinary frame, yet the click reaches the handler, so what is
    // tested is the handler's own check and not the button state.
    click(IDC_UPGRADE);
    EXPECT_EQ(messages(), std::vector<std::string>{"Not the boot loader."});
    // A boot loader without a file.
    lib.frames()[0].devicetype = 2;
    connect();
    clickRow(0);
    click(IDC_UPGRADE);
    ASSERT_FALSE(messages().empty());
    // The frame now passes as a boot loader, so the next check, for a file, is the one that
    // answers.
    EXPECT_EQ(messages().back(), "No file selected.");
    // File chosen, but the row deselected: a red log line, no box.
    host->queueFileDialogAnswer(writeEncrypted("fw.enc", sampleImage(10)));
    click(IDC_SELECT_FILE);
    // Deselecting doesn't reset the device type read by the last row click, nor the chosen file.
    // The first two checks therefore still pass and only the missing selection is left to refuse.
    host->listSelectRow(IDC_DEVICE_LIST, -1);
    const auto boxes = messages().size();
    click(IDC_UPGRADE);
    EXPECT_EQ(messages().size(), boxes);
    EXPECT_NE(log().find("The device is not selected.!\r\n"), std::string::npos);
    ASSERT_FALSE(host->control(IDC_LOG)->richColors.empty());
    EXPECT_EQ(host->control(IDC_LOG)->richColors.back(), platform::rgb(255, 0, 0));
    EXPECT_TRUE(lib.callsOf("firmWareUpdate").empty());
}

// For this model a row click enables Select while the frame still has type 0. The upgrade handler
// looks at the type alone, so even with a file chosen it refuses.
TEST_F(FlashwellTest, DirectUpgradeModelIsStillNotABootLoader) {
    testsupport::FakeFrame f = makeFrame(7, 0);
    f.vid = CFlashwellDlg::kDirectUpgradeVid;
    f.pid = CFlashwellDlg::kDirectUpgradePid;
    lib.addFrame(f);
    start();
    connect();
    clickRow(0);
    host->queueFileDialogAnswer(writeEncrypted("fw.enc", sampleImage(10)));
    click(IDC_SELECT_FILE);
    click(IDC_UPGRADE);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), "Not the boot loader.");
    EXPECT_TRUE(lib.callsOf("firmWareUpdate").empty());
}

TEST_F(FlashwellTest, CancelOnTheWarningLeavesEverythingAsItWas) {
    bootLoaderWithFile(writeEncrypted("fw.enc", sampleImage(50)));
    const auto before = buttonStates(*host);
    // The answer is queued for the first box, the one that asks to continue. Cancelling there must
    // also skip the second box about the cable, hence the single message below.
    host->queueMessageBoxAnswer(platform::kIdCancel);
    click(IDC_UPGRADE);
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(buttonStates(*host), before);
    EXPECT_TRUE(lib.callsOf("firmWareUpdate").empty());
    EXPECT_FALSE(dlg.m_bBusy);
}

TEST_F(FlashwellTest, UpgradeDuringATransferDoesNothingButSelectStillWorks) {
    // The expert program leaves Upgrade enabled during the transfer, so the busy state is all that
    // keeps a second click from starting over.
    bootLoaderWithFile(writeEncrypted("first.enc", sampleImage(100)), "FlashwellX");
    click(IDC_UPGRADE);  // expert: no boxes, Upgrade stays enabled
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(enabled(IDC_UPGRADE));
    ack();
    click(IDC_UPGRADE);
    EXPECT_EQ(lib.callsOf("firmWareUpdate").size(), 1u);
    EXPECT_TRUE(messages().empty());
    host->queueFileDialogAnswer(writeEncrypted("second.enc", sampleImage(40)));
    // Only the path and the name change here. The image was read into memory when Upgrade was
    // clicked, so the new choice takes effect with the next upgrade.
    click(IDC_SELECT_FILE);
    EXPECT_EQ(dlg.m_strFileName, "second.enc");
    // The running transfer goes on with the first image.
    ackUntilComplete();
    EXPECT_EQ(lib.rawData(), sampleImage(100));
    EXPECT_TRUE(enabled(IDC_UPGRADE));
}

TEST_F(FlashwellTest, DeviceChangeDuringATransferStopsIt) {
    bootLoaderWithFile(writeEncrypted("fw.enc", sampleImage(200)));
    click(IDC_UPGRADE);
    ack();
    ack();
    EXPECT_EQ(lib.callsOf("writeRawData").size(), 2u);
    // The restarted frame has lost the transfer, so the dialog gives it up: it is no longer busy,
    // and the rebuilt list has nothing selected.
    connect();  // the frame went away and came back
    EXPECT_FALSE(dlg.m_bBusy);
    EXPECT_EQ(host->list(IDC_DEVICE_LIST).selection, -1);
    testing::internal::CaptureStdout();
    ack();
    ack();
    // Late acknowledgements are still traced, but no write line follows them. Going on would send
    // the middle of an image to a frame that never saw its start.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "firmware ack\nfirmware ack\n");
    EXPECT_EQ(lib.callsOf("writeRawData").size(), 2u);
    // An interrupted transfer must not count as complete, or the next device change would announce
    // a successful upgrade.
    EXPECT_FALSE(dlg.m_bCompleted);
    for (int id : kButtons) EXPECT_FALSE(enabled(id)) << id;
}

// After an interrupted transfer the counters still point into the old
// image; the next upgrade, with a new file, must send that file alone.
TEST_F(FlashwellTest, ANewFileAfterAnInterruptedTransferSendsNothingOfTheOld) {
    std::vector<std::uint8_t> second(70);
    // The values run on from 0xC0 and wrap to 0 at index 64; the cast keeps the low byte.
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(0xC0 + i);
    interruptedTransfer();
    host->queueFileDialogAnswer(writeEncrypted("new.enc", second));
    click(IDC_SELECT_FILE);
    // Clears the record of the interrupted transfer, so the calls checked below belong to the new
    // upgrade.
    lib.clearCalls();
    click(IDC_UPGRADE);
    ASSERT_EQ(lib.callsOf("firmWareUpdate").size(), 1u);
    EXPECT_EQ(lib.callsOf("firmWareUpdate")[0].args, (std::vector<std::intptr_t>{5, 70}));
    // 70 bytes go out as 32, 32 and 6, and the fourth acknowledgement completes. Counters left
    // over from the old image would change this number.
    EXPECT_EQ(ackUntilComplete(), 4);
    EXPECT_EQ(lib.rawData(), second);
    EXPECT_EQ(host->pos(IDC_PROGRESS), 70);
}

// The same, with a new file that cannot be read: the buffer may hold part
// of it now, and the old counters must not go on into it, whatever
// acknowledgement comes late.
struct FailingRead {
    const char* what;
    // A function and not a string, because the parameter values are built before any fixture
    // exists, and making the file needs the fixture's helper.
    std::string (*path)(FlashwellTest&);
    const char* message;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const FailingRead& read, std::ostream* out) { *out << read.what; }

class FlashwellFailingReadTest : public FlashwellTest,
                                 public ::testing::WithParamInterface<FailingRead> {
public:
    // Public, because the parameter's lambda calls it from outside the class. The size is one byte
    // over the largest accepted image.
    std::string huge() { return writeRaw("huge.enc", std::vector<std::uint8_t>(0x40000, 0x5A)); }
};

TEST_P(FlashwellFailingReadTest, AfterAnInterruptedTransferLeavesNothingToSend) {
    interruptedTransfer();
    host->queueFileDialogAnswer(GetParam().path(*this));
    click(IDC_SELECT_FILE);
    lib.clearCalls();
    const auto before = host->messages().size();
    click(IDC_UPGRADE);
    // Makes sure that a new message came; otherwise back() could return one from the interrupted
    // transfer.
    ASSERT_GT(host->messages().size(), before);
    EXPECT_EQ(host->messages().back().caption, "Error");
    EXPECT_NE(host->messages().back().text.find(GetParam().message), std::string::npos)
        << host->messages().back().text;
    EXPECT_TRUE(lib.callsOf("firmWareUpdate").empty());
    // Two late acknowledgements, as a counter that was not reset might send on the first or only
    // on a later one.
    ack();
    ack();
    EXPECT_TRUE(lib.callsOf("writeRawData").empty());
}

// One file fails before it is read because of its size, the other during reading, so both ways out
// of the read must reset the counters. The second case depends on Linux: the start of
// /proc/self/mem stands for address 0, which isn't mapped, so reading there fails.
INSTANTIATE_TEST_SUITE_P(
    NewFile, FlashwellFailingReadTest,
    ::testing::Values(
        FailingRead{"TooLarge",
                    [](FlashwellTest& t) {
                        // The downcast holds because the test passes *this, and a TEST_P body runs
                        // in a class derived from this very fixture.
                        return static_cast<FlashwellFailingReadTest&>(t).huge();
                    },
                    "too large"},
        // Opens as a regular file of no size; its first read fails.
        FailingRead{"ReadErrorPartWay", [](FlashwellTest&) { return std::string("/proc/self/mem"); },
                    "File Read Error!"}),
    [](const ::testing::TestParamInfo<FailingRead>& info) { return std::string(info.param.what); });

TEST_F(FlashwellTest, SecondUpgradeStartsItsProgressFromZero) {
    bootLoaderWithFile(writeEncrypted("a.enc", sampleImage(64)), "FlashwellX");
    click(IDC_UPGRADE);
    ackUntilComplete();
    EXPECT_EQ(host->pos(IDC_PROGRESS), 64);
    connect();  // the frame restarts, still as a boot loader here
    // The device change cleared the selection, and without a selected row the upgrade would be
    // refused.
    clickRow(0);
    host->queueFileDialogAnswer(writeEncrypted("b.enc", sampleImage(1000)));
    click(IDC_SELECT_FILE);
    click(IDC_UPGRADE);
    // The bar stood at 64 after the first image. It has to be back at 0 before the first
    // acknowledgement, with the range set to the new length.
    EXPECT_EQ(host->pos(IDC_PROGRESS), 0);
    EXPECT_EQ(host->control(IDC_PROGRESS)->rangeMax, 1000);
}

TEST_F(FlashwellTest, SelectFileCancelledChangesNothing) {
    lib.addFrame(makeFrame(5, 2));
    start();
    connect();
    clickRow(0);
    // An empty optional stands for a file dialog closed with Cancel. The handler must return
    // before it touches the path, the log or the button.
    host->queueFileDialogAnswer(std::nullopt);
    click(IDC_SELECT_FILE);
    EXPECT_TRUE(dlg.m_strPath.empty());
    EXPECT_EQ(host->getText(IDC_FILE_PATH), "");
    EXPECT_EQ(log(), "");
    EXPECT_FALSE(enabled(IDC_UPGRADE));
}

// ---------------------------------------------------------------- default setting

TEST_F(FlashwellTest, DefaultSettingWarnsRestoresAndConfirms) {
    lib.addFrame(makeFrame(7, 0));
    start();
    connect();
    clickRow(0);
    click(IDC_DEFAULT_SETTING);
    // The first box comes before the command and the second after it, so the warning about the
    // cable is read while the frame is still connected.
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "Wait until device appears (approx 15sec)\n Never disconnect the USB cable!",
                              "Default Setting success!"}));
    ASSERT_EQ(lib.callsOf("setDefaultfirmWareParam").size(), 1u);
    EXPECT_EQ(lib.callsOf("setDefaultfirmWareParam")[0].args, std::vector<std::intptr_t>{7});
    // The buttons are locked again, because the frame restarts and has to be chosen anew when it
    // is back.
    for (int id : kButtons) EXPECT_FALSE(enabled(id)) << id;
}

TEST_F(FlashwellTest, DefaultSettingGuards) {
    lib.addFrame(makeFrame(7, 0));
    start("FlashwellX");
    connect();
    // No row: a red line. Expert: then no wait box, only the success box.
    click(IDC_DEFAULT_SETTING);
    EXPECT_EQ(log(), "The device is not selected.!\r\n");
    EXPECT_TRUE(messages().empty());
    clickRow(0);
    click(IDC_DEFAULT_SETTING);
    EXPECT_EQ(messages(), std::vector<std::string>{"Default Setting success!"});
    // Busy: nothing.
    click(IDC_ENTER_UPGRADE);
    // Entering the upgrade mode made the dialog busy, so this click must not reach the library;
    // the count stays at the one call from before.
    click(IDC_DEFAULT_SETTING);
    EXPECT_EQ(lib.callsOf("setDefaultfirmWareParam").size(), 1u);
}

TEST_F(FlashwellTest, AboutBoxFromTheSystemMenu) {
    start();
    // 16 is the id of the About item that start-up added to the system menu.
    EXPECT_TRUE(dlg.OnSysCommand(16));
    EXPECT_EQ(host->modalTemplates(), std::vector<int>{IDD_ABOUTBOX});
    // A command that isn't the dialog's own is answered with false, meaning that it was not
    // handled here.
    EXPECT_FALSE(dlg.OnSysCommand(0xF060));
}

// ---------------------------------------------------------------- boxes let notices in

namespace reentry {

// A host whose next message box runs a step first, as a modal box's own
// message loop delivers the library's notices while the operator reads it.
class NestingHost : public testsupport::FakeDialogHost {
public:
    using testsupport::FakeDialogHost::FakeDialogHost;
    // Runs once, inside the next box only; a test sets it just before the action whose box it
    // wants to interrupt.
    std::function<void()> duringNextBox;
    int messageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        // Taken out and cleared before it runs, because the step may itself bring up a box, which
        // would otherwise run it again without end. The explicit nullptr is needed as well: a
        // moved-from std::function may still hold something.
        if (auto step = std::move(duringNextBox)) {
            duringNextBox = nullptr;
            step();
        }
        // The base class gets the box after the step, so messages raised within the step come
        // before this one in the host's list.
        return testsupport::FakeDialogHost::messageBox(text, caption, flags);
    }
};

class FlashwellReentryTest : public ::testing::Test {
protected:
    FlashwellReentryTest()
        : host(testsupport::RcFile::load(std::string(VEXITRA_SOURCE_DIR) + "/" + kRcPath),
               IDD_FLASHWELL_DIALOG) {
        dlg.setLibraryLoader([this] { return lib.makeLibrary(); });
        dlg.setViewInterval(0);
    }
    void connect(int count) { dlg.OnLibraryMessage(0x503, static_cast<std::uintptr_t>(count)); }
    // The declaration order counts: members are destroyed in reverse, so the dialog goes first,
    // while the host and the library it was given still exist.
    testsupport::FakeFrameLibrary lib;
    NestingHost host;
    CFlashwellDlg dlg;
};

TEST_F(FlashwellReentryTest, FrameReturningWhileTheCompletionBoxIsOpenStaysListed) {
    lib.addFrame(makeFrame(5, 2));
    host.setApplicationName("FlashwellX");
    host.init(dlg);
    connect(1);
    host.clickRow(dlg, IDC_DEVICE_LIST, 0);
    const std::string path = ::testing::TempDir() + "reentry.enc";
    // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
    // before the dialog opens the file.
    std::ofstream(path, std::ios::binary) << "0123456789";
    host.queueFileDialogAnswer(path);
    host.click(dlg, IDC_SELECT_FILE);
    host.click(dlg, IDC_UPGRADE);
    // The ten bytes fit one piece: the first acknowledgement sends them and the second completes
    // the transfer.
    dlg.OnLibraryMessage(0x506, 0);
    dlg.OnLibraryMessage(0x506, 0);
    ASSERT_TRUE(dlg.m_bCompleted);
    // The frame leaves (count 0); while "Upgrade Complete!" is open it comes back.
    lib.frames()[0].devicetype = 0;
    // The inner notice with count 1 is handled in full while the outer one, with count 0, is still
    // waiting for its box to close.
    host.duringNextBox = [this] { connect(1); };
    connect(0);
    EXPECT_EQ(host.messageTexts(), std::vector<std::string>{"Upgrade Complete!"});
    // If the outer notice went on to list by its own outdated count of 0, it would wipe the row
    // that the inner one had just added.
    EXPECT_EQ(host.list(IDC_DEVICE_LIST).rows.size(), 1u);
}

TEST_F(FlashwellReentryTest, ChangeDuringTheOneFrameBoxDoesNotListTwice) {
    lib.addFrame(makeFrame(5, 0));
    lib.addFrame(makeFrame(6, 0));
    host.setApplicationName("Flashwell");
    host.init(dlg);
    // The inner notice rebuilds the whole list while the outer one stands in the middle of its own
    // listing. Two frames are needed, since the box appears only when the plain program finds more
    // than one.
    host.duringNextBox = [this] { connect(2); };
    connect(2);
    // One row is left only if the two passes don't both add theirs.
    EXPECT_EQ(host.list(IDC_DEVICE_LIST).rows.size(), 1u);
}

TEST_F(FlashwellReentryTest, ChangeDuringTheWarningsSendsNoImage) {
    lib.addFrame(makeFrame(5, 2));
    host.setApplicationName("Flashwell");
    host.init(dlg);
    connect(1);
    host.clickRow(dlg, IDC_DEVICE_LIST, 0);
    const std::string path = ::testing::TempDir() + "reentry2.enc";
    std::ofstream(path, std::ios::binary) << "0123456789";
    host.queueFileDialogAnswer(path);
    host.click(dlg, IDC_SELECT_FILE);
    host.duringNextBox = [this] { connect(1); };  // the list is rebuilt, nothing selected
    host.click(dlg, IDC_UPGRADE);
    // The selection was valid when Upgrade was clicked but is gone once the box closes. The
    // handler has to check it after the warnings, or it would act on a row that no longer stands
    // for the chosen frame.
    EXPECT_TRUE(lib.callsOf("firmWareUpdate").empty());
    EXPECT_NE(host.control(IDC_LOG)->richText.find("The device is not selected.!"), std::string::npos);
}

// The frame leaves while the wait box is open: no device change will come
// to end the wait, so the dialog must not wait at all, and says why.
TEST_F(FlashwellReentryTest, AFrameLeavingDuringTheWaitBoxLeavesTheDialogUsable) {
    lib.addFrame(makeFrame(9, 0));
    host.setApplicationName("Flashwell");
    host.init(dlg);
    connect(1);
    host.clickRow(dlg, IDC_DEVICE_LIST, 0);
    host.duringNextBox = [this] {
        // The frame is taken out of the library before the notice, so the library and the count
        // agree that nothing is connected.
        lib.frames().clear();
        connect(0);
    };
    host.click(dlg, IDC_ENTER_UPGRADE);
    EXPECT_FALSE(dlg.m_bBusy);
    // The chosen frame is looked for again after the box; as it is gone, no command is sent to its
    // old number.
    EXPECT_TRUE(lib.callsOf("setBootMode").empty());
    EXPECT_NE(host.control(IDC_LOG)->richText.find(
                  "The device is no longer connected: Firmware Upgrade mode was not entered.\r\n"),
              std::string::npos);
    // Another frame arrives; a click on it works at once.
    lib.addFrame(makeFrame(11, 0));
    connect(1);
    host.clickRow(dlg, IDC_DEVICE_LIST, 0);
    // A dialog still waiting for frame 9 would ignore the row click, and this button would stay
    // off.
    EXPECT_TRUE(host.isEnabled(IDC_ENTER_UPGRADE));
    host.click(dlg, IDC_ENTER_UPGRADE);
    ASSERT_EQ(lib.callsOf("setBootMode").size(), 1u);
    EXPECT_EQ(lib.callsOf("setBootMode")[0].args, std::vector<std::intptr_t>{11});
}

TEST_F(FlashwellReentryTest, BootModeGoesToTheFrameChosenBeforeTheWaitBox) {
    lib.addFrame(makeFrame(9, 0));
    host.setApplicationName("Flashwell");
    host.init(dlg);
    connect(1);
    host.clickRow(dlg, IDC_DEVICE_LIST, 0);
    // The rebuilt list has lost its selection, but the frame itself is still connected.
    host.duringNextBox = [this] { connect(1); };
    host.click(dlg, IDC_ENTER_UPGRADE);
    ASSERT_EQ(lib.callsOf("setBootMode").size(), 1u);
    // The number was taken before the box opened, so the switch goes ahead although no row is
    // selected any more. Reading the selection afterwards would find none.
    EXPECT_EQ(lib.callsOf("setBootMode")[0].args, std::vector<std::intptr_t>{9});
}

}  // namespace reentry
}  // namespace
}  // namespace firmwaretest
