// The main dialog as the operator meets it: start-up, the device list, a
// selection receiving its block, and the library failure.

#include <algorithm>
#include <cctype>
#include <ostream>

#include "tests/controller/ControllerFixture.h"

using namespace controllertest;
using testsupport::validTouchParam;

// Only start() has run here and no frame was announced, so these are the states the dialog sets on
// its own. The operating controls stay disabled because there is no block to show yet.
TEST_F(ControllerTest, StartUpPreparesListPanelAndRegistersTheWindow) {
    start();
    EXPECT_EQ(host->systemMenuItems(),
              (std::vector<std::pair<int, std::string>>{{16, "VexitraController About(&A)..."}}));
    EXPECT_EQ(host->windowIcon(), IDR_MAINFRAME);
    EXPECT_EQ(lib.registeredWindow(), host->windowHandle());

    const auto& list = host->list(IDC_DEVICE_LIST);
    EXPECT_TRUE(list.setUp);
    EXPECT_TRUE(list.fullRowSelect);
    EXPECT_EQ(list.iconId, IDI_DEVICE);
    EXPECT_EQ(list.iconSize, 25);
    EXPECT_EQ(list.background, platform::rgb(255, 255, 255));
    const std::vector<std::pair<std::string, int>> columns = {
        {"U", 30},          {"Device Name", 150}, {"F/W Ver", 50},    {"MouseEmul Enable", 30},
        {"Tuio Enable", 30}, {"Display No", 30},  {"Resolution", 80}, {"Origin", 80},
        {"Rotation", 30},   {"USB Port", 150}};
    EXPECT_EQ(list.columns, columns);

    // Two of these can appear later: IDC_PARAM_FIX under the expert name, and
    // IDC_INVALIDATION_TIME when a block's CustVarMask has 0x04. A hidden radio can still hold
    // state: IDC_MODE_VEXITRA gets checked for a block with TouchMode 12 while it stays invisible.
    for (int id : {IDC_MODE_MAC_MOUSE, IDC_MAC_USAGE, IDC_MODE_VEXITRA, IDC_MOUSE_REPORT_OFF,
                   IDC_MOUSE_REPORT_ON, IDC_MOUSE_REPORT_LABEL, IDC_RCLICK_TWO_POINT, IDC_PARAM_FIX,
                   IDC_INVALIDATION_TIME})
        EXPECT_FALSE(host->isVisible(id)) << id;
    EXPECT_TRUE(host->isVisible(IDC_DEFAULT_SETTING));
    for (int id : {IDC_MODE_AUTO, IDC_CALIBRATION, IDC_RESET, IDC_OBJECT_MIN, IDC_CLICK_CORRECTION})
        EXPECT_FALSE(host->isEnabled(id)) << id;
    // Never disabled.
    for (int id : {IDC_APPLY, IDC_DRAWING_TEST, IDC_EDIT, IDC_DELETE, IDC_DEVICE_LIST})
        EXPECT_TRUE(host->isEnabled(id)) << id;
    EXPECT_TRUE(host->messages().empty());
    EXPECT_TRUE(host->unknownIds().empty());
}

TEST_F(ControllerTest, CurrentParamFixIsShownOnlyForTheExpertName) {
    struct Case {
        const char* name;
        bool visible;
    };
    // The four names fit one rule, a capital X at the end: a lower-case x does not count, and the
    // single letter X is enough. Changing the rule means changing both the visibility and
    // m_bFixEnabled, which must agree.
    for (const Case c : {Case{"VexitraControllerX", true}, Case{"VexitraControllerx", false},
                         Case{"VexitraController", false}, Case{"X", true}}) {
        auto h = testsupport::FakeDialogHost::fromTemplate(kRcPath, IDD_VEXITRACONTROLLER_DIALOG);
        CVexitraControllerDlg d;
        d.setLibraryLoader([this] { return lib.makeLibrary(); });
        // The name has to be in place before init, because both results are checked right after it
        // with no further event in between.
        h->setApplicationName(c.name);
        h->init(d);
        EXPECT_EQ(h->isVisible(IDC_PARAM_FIX), c.visible) << c.name;
        EXPECT_EQ(d.m_bFixEnabled != 0, c.visible) << c.name;
    }
}

TEST_F(ControllerTest, LibraryThatCannotBeLoadedEndsTheProgramWithCodeZero) {
    // The loader is replaced before start(), which runs the initialisation that calls it. An empty
    // pointer is how a loader reports that the library could not be loaded.
    dlg.setLibraryLoader([] { return std::unique_ptr<vexitra::DeviceLibrary>(); });
    start();
    // Stops the test here if a message is missing, since the checks below index both entries.
    ASSERT_EQ(host->messages().size(), 2u);
    EXPECT_EQ(host->messages()[0].text, "Failed to load Vexitra USB DLL");
    EXPECT_EQ(host->messages()[0].caption, "Error");
    EXPECT_EQ(host->messages()[0].flags, platform::kMbIconError);
    EXPECT_EQ(host->messages()[1].text, "Load Dll fail");
    EXPECT_EQ(host->messages()[1].caption, "VexitraController");
    EXPECT_EQ(host->exitCode(), 0);
    EXPECT_EQ(dlg.m_bLibLoaded, 0);
}

TEST_F(ControllerTest, NotificationsBeforeBindingAreIgnored) {
    // With a frame attached, the empty call list further down shows that the notifications were
    // dropped, not that there was nothing to ask about.
    lib.addFrame(makeFrame(4, validTouchParam()));
    dlg.attachHost(host.get());  // the window exists, the library is not bound yet
    connect();
    auto block = validTouchParam();
    // The block travels as its address in an integer, so it must stay alive for the length of the
    // call; the local above does.
    dlg.OnLibraryMessage(0x502, reinterpret_cast<std::uintptr_t>(&block));
    EXPECT_TRUE(lib.calls().empty());
    EXPECT_EQ(host->listRowCount(IDC_DEVICE_LIST), 0);
    EXPECT_FALSE(dlg.m_bParamReceived);
}

TEST_F(ControllerTest, ListLeavesOutTheBootLoaderAndFillsEachRowFromItsOwnDevice) {
    auto boot = makeFrame(7, validTouchParam(), "Boot/IR");
    // Type 2 is what keeps this frame out of the list. It is added first, so a row number taken
    // straight from the enumeration would be off by one for both other frames.
    boot.devicetype = 2;
    lib.addFrame(boot);
    auto a = makeFrame(3, validTouchParam(), "Alpha/IR");
    // The two frames take opposite values so that swapped columns or rows show up. A mode of 2
    // reads as "Y" just as 1 would, 0 reads as "N", Rotation 3 becomes "270", and the negative
    // origin must keep its sign.
    a.config.MouseEmulation = 0;
    a.config.TuioMode = 2;
    a.config.Rotation = 3;
    a.config.OriginX = -1920;
    lib.addFrame(a);
    auto b = makeFrame(5, validTouchParam(), "Beta/IR");
    b.config.MouseEmulation = 2;
    b.config.TuioMode = 0;
    b.config.DisplayNo = 2;
    b.config.ResolutionX = 1280;
    b.config.ResolutionY = 1024;
    lib.addFrame(b);
    start();
    connect();

    const auto& list = host->list(IDC_DEVICE_LIST);
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0].cells,
              (std::vector<std::string>{"3", "Alpha/IR", "2.3", "N", "Y", "3", "1920 x 1080",
                                        "-1920 , 0", "270", "Port_#0003"}));
    EXPECT_EQ(list.rows[1].cells,
              (std::vector<std::string>{"5", "Beta/IR", "2.5", "Y", "N", "2", "1280 x 1024",
                                        "7680 , 0", "90", "Port_#0005"}));
    // The row data holds the USB index, which later requests pass to the library. Row 0 carries 3,
    // so code that used the row number as the index would fail here and in the request check
    // below.
    EXPECT_EQ(list.rows[0].data, 3);
    EXPECT_EQ(list.rows[1].data, 5);
    EXPECT_EQ(list.rows[0].image, 0);
    // Row 0 is selected and loaded.
    EXPECT_EQ(list.selection, 0);
    EXPECT_EQ(host->focus(), IDC_DEVICE_LIST);
    const auto requests = lib.callsOf("getAllTouchParam");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].args[0], 3);
    // Comparing the whole list also proves that loading one frame pauses exactly once.
    EXPECT_EQ(host->pauses(), std::vector<unsigned>{500});
    EXPECT_EQ(lib.callsOf("getSysInfo").size(), 1u);
    EXPECT_TRUE(host->isEnabled(IDC_MODE_AUTO));
    // The boot loader's host configuration is never read.
    for (const auto& call : lib.callsOf("getHostConfig")) EXPECT_NE(call.args[0], 7);
}

TEST_F(ControllerTest, EmptyAnnouncementEmptiesTheListAndDisablesThePanel) {
    lib.addFrame(makeFrame(1, validTouchParam()));
    start();
    connect();
    // Without this check the expectations at the end would also pass on a panel that had never
    // been enabled.
    ASSERT_TRUE(host->isEnabled(IDC_MODE_AUTO));
    // A parameter of 0 announces that no frame is left. Frame 1 is still in the fake library, so
    // the dialog has to act on the message itself and not on what an enumeration would find.
    dlg.OnLibraryMessage(0x503, 0);
    EXPECT_EQ(host->listRowCount(IDC_DEVICE_LIST), 0);
    EXPECT_FALSE(host->isEnabled(IDC_MODE_AUTO));
    EXPECT_FALSE(host->isEnabled(IDC_CALIBRATION));
}

TEST_F(ControllerTest, SelectionWithoutAnswerKeepsThePanelDisabled) {
    auto silent = makeFrame(1, validTouchParam());
    // The frame is listed and selected as usual but sends no block. The system information is
    // requested only after a block has come in, hence the empty call list below.
    silent.answersTouchParam = false;
    lib.addFrame(silent);
    start();
    connect();
    EXPECT_FALSE(dlg.m_bParamReceived);
    EXPECT_FALSE(host->isEnabled(IDC_MODE_AUTO));
    EXPECT_TRUE(lib.callsOf("getSysInfo").empty());
}

TEST_F(ControllerTest, ClickBelowTheRowsDoesNothing) {
    lib.addFrame(makeFrame(1, validTouchParam()));
    start();
    connect();
    lib.clearCalls();
    // Row -1 stands for a click that hit no row. The mark must stay on row 0, and the frame must
    // not be requested again.
    host->clickRow(dlg, IDC_DEVICE_LIST, -1);
    EXPECT_TRUE(lib.calls().empty());
    EXPECT_EQ(host->listSelectionMark(IDC_DEVICE_LIST), 0);
}

TEST_F(ControllerTest, SysInfoFailureIsOnlyTraced) {
    auto f = makeFrame(1, validTouchParam());
    // A result of 0 is the failure. The block itself has arrived by then, so the panel is still
    // enabled and the operator gets no message box.
    f.sysInfoResult = 0;
    lib.addFrame(f);
    start();
    // Capturing starts after start() so that only the output of the connection is searched.
    testing::internal::CaptureStdout();
    connect();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("pGetSysInfo fail!"), std::string::npos);
    EXPECT_TRUE(host->messages().empty());
    EXPECT_TRUE(host->isEnabled(IDC_MODE_AUTO));
}

TEST_F(ControllerTest, AboutBoxOpensFromTheSystemMenu) {
    start();
    EXPECT_TRUE(dlg.OnSysCommand(IDM_ABOUTBOX));
    EXPECT_EQ(host->modalTemplates(), std::vector<int>{IDD_ABOUTBOX});
    // 0xF060 is the Windows SC_CLOSE command. The false result shows that the dialog did not take
    // it, unlike the About entry above.
    EXPECT_FALSE(dlg.OnSysCommand(0xF060));
}

TEST_F(ControllerTest, OnlyTheMainDialogCarriesTheProgramIcon) {
    lib.addFrame(makeFrame(1, validTouchParam()));
    start();
    connect();
    EXPECT_EQ(host->windowIcon(), IDR_MAINFRAME);
    std::vector<int> dialogIcons;
    // The icon has to be read while the nested dialog is open; the cancel click then ends it so
    // that the command that opened it can return.
    auto noteIcon = [&dialogIcons](platform::Dialog& d, testsupport::FakeDialogHost& h) {
        dialogIcons.push_back(h.windowIcon());
        h.click(d, platform::kIdCancel);
    };
    // The script must be queued first, because the modal dialog runs inside the click that opens
    // it.
    host->queueModalScript({nullptr, noteIcon});
    click(IDC_EDIT);
    host->queueModalScript({nullptr, noteIcon});
    EXPECT_TRUE(dlg.OnSysCommand(IDM_ABOUTBOX));
    EXPECT_EQ(host->modalTemplates(), (std::vector<int>{IDD_DISPLAYSET, IDD_ABOUTBOX}));
    EXPECT_EQ(dialogIcons, (std::vector<int>{0, 0}));
}

TEST_F(ControllerTest, CloseAndEscapeEndTheDialogEnterApplies) {
    start();
    click(platform::kIdCancel);  // "Close" has the cancel id
    EXPECT_EQ(host->endResult(), platform::kIdCancel);
    // The dialog still takes commands after its end result is set, so the same instance serves for
    // Enter. The refusal is the one Apply gives with nothing selected, which shows where the OK id
    // leads.
    dlg.OnCommand(platform::kIdOk, 0);  // Enter: the default button
    EXPECT_EQ(messages().back(), "Device is not selected.");
}

// ---------------------------------------------------------------- frames coming and going

// The pauses of a selection and of Apply let the library's sent messages in,
// a device change among them. A frame that attaches or detaches then must not
// hand the running handler another frame: it finishes with the frame it
// started with, and the list is rebuilt (row 0 selected) once it is over.
struct PauseCase {
    // Printed with failures and, reduced to its letters and digits, used as the test name, so two
    // cases must still differ after that.
    const char* name;
    // Frame 7 comes first in each case, which makes it row 0 and thus the frame selected after the
    // rebuild.
    std::vector<int> listed;  // frames attached at start, in enumeration order
    int row;                  // the row the operator clicks
    bool apply;               // then "Mouse" and Apply; the change comes in Apply's pause
    int change;               // a listed frame detaches, another one attaches
    // From the click on: the frame requests, "list" where the list is read again.
    std::vector<std::string> requests;
    // One more or one fewer than listed: {7, 5} with 9 attaching gives 3, {7, 5} with 5 detaching
    // gives 1.
    std::size_t rowsAfter;
};
// GoogleTest finds this by argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class FrameChangeInPauseTest : public ControllerTest,
                               public ::testing::WithParamInterface<PauseCase> {
protected:
    // Each frame's block and system information tell it apart.
    static testsupport::FakeFrame distinctFrame(int usb) {
        // The USB index is written into the touch area and, times ten, into X_CELL_SIZE. Frame 5
        // gets the area {5, 0, 16000, 16000} and the cell size 50, so a block or system
        // information from the wrong frame is recognised at once.
        vexitra::TouchParam p = validTouchParam();
        const std::uint16_t area[4] = {static_cast<std::uint16_t>(usb), 0, 16000, 16000};
        std::memcpy(p.TouchArea, area, sizeof area);
        testsupport::FakeFrame f = makeFrame(usb, p);
        f.sysInfo.X_CELL_SIZE = static_cast<std::uint16_t>(usb * 10);
        return f;
    }
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (const auto& c : lib.calls()) {
            // Index 0 marks the start of a new enumeration, so one reading of the list gives one
            // "list" entry however many frames follow. Calls not named here, such as
            // getHostConfig, are left out.
            if (c.name == "getDeviceinfo" && c.args[0] == 0)
                out.push_back("list");
            else if (c.name == "getAllTouchParam" || c.name == "getSysInfo" ||
                     c.name == "getTouchParam" || c.name == "setAllTouchParam" ||
                     c.name == "allfirmWareParamSet")
                out.push_back(c.name + " " + std::to_string(c.args[0]));
        }
        return out;
    }
};

TEST_P(FrameChangeInPauseTest, TheHandlerFinishesWithItsFrameAndTheListFollowsAfterIt) {
    const PauseCase& c = GetParam();
    // Swapped in before start() so that the dialog is built on the host whose pause can run a
    // callback.
    testsupport::SteppingHost& h = useSteppingHost();
    for (int usb : c.listed) lib.addFrame(distinctFrame(usb));
    start();
    connect();
    // Runs inside the pause, while the handler is still on the stack. It alters the attached
    // frames first and then announces them, so the dialog hears of the change before it has
    // finished with the clicked frame.
    auto change = [&] {
        auto& frames = lib.frames();
        const auto gone = std::find_if(frames.begin(), frames.end(), [&](const auto& f) {
            return f.usbindexNo == c.change;
        });
        if (gone != frames.end())
            frames.erase(gone);
        else
            lib.addFrame(distinctFrame(c.change));
        connect();
    };
    const int clicked = c.listed[static_cast<std::size_t>(c.row)];
    // Drops the requests made when row 0 was loaded at start, so that the recorded sequence begins
    // with the click.
    lib.clearCalls();
    if (!c.apply) h.duringNextPause = change;
    host->clickRow(dlg, IDC_DEVICE_LIST, c.row);
    if (c.apply) {
        // Set only after the row click, because a selection pauses too and would use up the
        // callback before Apply gets to its own pause.
        h.duringNextPause = change;
        click(IDC_MODE_MOUSE);
        click(IDC_APPLY);
        EXPECT_EQ(messages(), std::vector<std::string>{"Complete!"}) << c.name;
        // The block written is the clicked frame's own, with the operator's change.
        ASSERT_EQ(lib.sentTouchParams().size(), 1u) << c.name;
        const auto& sent = lib.sentTouchParams()[0];
        EXPECT_EQ(sent.usbindexNo, clicked) << c.name;
        // Unary plus makes the macro compare a temporary int instead of binding a reference to the
        // field.
        EXPECT_EQ(+sent.param.TouchMode, 3) << c.name;
        EXPECT_EQ(touchAreaOf(sent.param), touchAreaOf(distinctFrame(clicked).param)) << c.name;
    }
    // The order matters as much as the content: "list" may come only after the last request for
    // the clicked frame. As row 0 is never the clicked row, a rebuild that came too early would
    // put a 7 where 5 or 9 is expected.
    EXPECT_EQ(requests(), c.requests) << c.name;
    ASSERT_EQ(host->listRowCount(IDC_DEVICE_LIST), static_cast<int>(c.rowsAfter)) << c.name;
    // The panel and the system information belong to the frame the list selects.
    const int mark = host->listSelectionMark(IDC_DEVICE_LIST);
    ASSERT_EQ(mark, 0) << c.name;
    const int selected = static_cast<int>(host->listRowData(IDC_DEVICE_LIST, mark));
    // When frame 5 detaches from {7, 5} while it is being selected, only 7 is left, so the area
    // must start with 7 and the cell size below must be 70.
    EXPECT_EQ(touchAreaOf(dlg.m_Param), touchAreaOf(distinctFrame(selected).param)) << c.name;
    EXPECT_EQ(+dlg.m_SysInfo.X_CELL_SIZE, selected * 10) << c.name;
    EXPECT_TRUE(host->isEnabled(IDC_MODE_AUTO)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    SelectionAndApply, FrameChangeInPauseTest,
    ::testing::Values(
        PauseCase{"a frame attaching while another is selected", {7, 5}, 1, false, 9,
                  {"getAllTouchParam 5", "getSysInfo 5", "list", "getAllTouchParam 7",
                   "getSysInfo 7"},
                  3},
        PauseCase{"a frame detaching while another is selected", {7, 5, 9}, 2, false, 5,
                  {"getAllTouchParam 9", "getSysInfo 9", "list", "getAllTouchParam 7",
                   "getSysInfo 7"},
                  2},
        PauseCase{"the frame being selected detaching", {7, 5}, 1, false, 5,
                  {"getAllTouchParam 5", "getSysInfo 5", "list", "getAllTouchParam 7",
                   "getSysInfo 7"},
                  1},
        PauseCase{"a frame attaching while Apply pauses", {7, 9}, 1, true, 5,
                  {"getAllTouchParam 9", "getSysInfo 9", "getTouchParam 9", "setAllTouchParam 9",
                   "allfirmWareParamSet 9", "list", "getAllTouchParam 7", "getSysInfo 7"},
                  3},
        PauseCase{"a frame detaching while Apply pauses", {7, 5, 9}, 2, true, 5,
                  {"getAllTouchParam 9", "getSysInfo 9", "getTouchParam 9", "setAllTouchParam 9",
                   "allfirmWareParamSet 9", "list", "getAllTouchParam 7", "getSysInfo 7"},
                  2}),
    [](const ::testing::TestParamInfo<PauseCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names: "a frame
        // attaching while Apply pauses" becomes "aframeattachingwhileApplypauses".
        std::string name;
        // The cast below is needed because isalnum is undefined for negative values, which a plain
        // char can have.
        for (const char* p = info.param.name; *p != '\0'; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });
