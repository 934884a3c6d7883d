// The main dialog as the operator meets it: start-up, the device list, a
// selection receiving its block, and the library failure.

#include "tests/controller/ControllerFixture.h"

using namespace controllertest;
using testsupport::validTouchParam;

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
    for (const Case c : {Case{"VexitraControllerX", true}, Case{"VexitraControllerx", false},
                         Case{"VexitraController", false}, Case{"X", true}}) {
        auto h = testsupport::FakeDialogHost::fromTemplate(kRcPath, IDD_VEXITRACONTROLLER_DIALOG);
        CVexitraControllerDlg d;
        d.setLibraryLoader([this] { return lib.makeLibrary(); });
        h->setApplicationName(c.name);
        h->init(d);
        EXPECT_EQ(h->isVisible(IDC_PARAM_FIX), c.visible) << c.name;
        EXPECT_EQ(d.m_bFixEnabled != 0, c.visible) << c.name;
    }
}

TEST_F(ControllerTest, LibraryThatCannotBeLoadedEndsTheProgramWithCodeZero) {
    dlg.setLibraryLoader([] { return std::unique_ptr<vexitra::DeviceLibrary>(); });
    start();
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
    lib.addFrame(makeFrame(4, validTouchParam()));
    dlg.attachHost(host.get());  // the window exists, the library is not bound yet
    connect();
    auto block = validTouchParam();
    dlg.OnLibraryMessage(0x502, reinterpret_cast<std::uintptr_t>(&block));
    EXPECT_TRUE(lib.calls().empty());
    EXPECT_EQ(host->listRowCount(IDC_DEVICE_LIST), 0);
    EXPECT_FALSE(dlg.m_bParamReceived);
}

TEST_F(ControllerTest, ListLeavesOutTheBootLoaderAndFillsEachRowFromItsOwnDevice) {
    auto boot = makeFrame(7, validTouchParam(), "Boot/IR");
    boot.devicetype = 2;
    lib.addFrame(boot);
    auto a = makeFrame(3, validTouchParam(), "Alpha/IR");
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
    EXPECT_EQ(list.rows[0].data, 3);
    EXPECT_EQ(list.rows[1].data, 5);
    EXPECT_EQ(list.rows[0].image, 0);
    // Row 0 is selected and loaded.
    EXPECT_EQ(list.selection, 0);
    EXPECT_EQ(host->focus(), IDC_DEVICE_LIST);
    const auto requests = lib.callsOf("getAllTouchParam");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].args[0], 3);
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
    ASSERT_TRUE(host->isEnabled(IDC_MODE_AUTO));
    dlg.OnLibraryMessage(0x503, 0);
    EXPECT_EQ(host->listRowCount(IDC_DEVICE_LIST), 0);
    EXPECT_FALSE(host->isEnabled(IDC_MODE_AUTO));
    EXPECT_FALSE(host->isEnabled(IDC_CALIBRATION));
}

TEST_F(ControllerTest, SelectionWithoutAnswerKeepsThePanelDisabled) {
    auto silent = makeFrame(1, validTouchParam());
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
    host->clickRow(dlg, IDC_DEVICE_LIST, -1);
    EXPECT_TRUE(lib.calls().empty());
    EXPECT_EQ(host->listSelectionMark(IDC_DEVICE_LIST), 0);
}

TEST_F(ControllerTest, SysInfoFailureIsOnlyTraced) {
    auto f = makeFrame(1, validTouchParam());
    f.sysInfoResult = 0;
    lib.addFrame(f);
    start();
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
    EXPECT_FALSE(dlg.OnSysCommand(0xF060));
}

TEST_F(ControllerTest, OnlyTheMainDialogCarriesTheProgramIcon) {
    lib.addFrame(makeFrame(1, validTouchParam()));
    start();
    connect();
    EXPECT_EQ(host->windowIcon(), IDR_MAINFRAME);
    std::vector<int> dialogIcons;
    auto noteIcon = [&dialogIcons](platform::Dialog& d, testsupport::FakeDialogHost& h) {
        dialogIcons.push_back(h.windowIcon());
        h.click(d, platform::kIdCancel);
    };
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
    dlg.OnCommand(platform::kIdOk, 0);  // Enter: the default button
    EXPECT_EQ(messages().back(), "Device is not selected.");
}
