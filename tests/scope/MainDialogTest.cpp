// The scope's main dialog as the operator meets it: start-up, the device
// list, selecting a device, the Dump Axis group, the layout, File Report,
// Auto File Save and the shutdown.

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scope/LedCheck.h"
#include "scope/ScopeReport.h"
#include "tests/support/RcTemplate.h"
#include "tests/scope/ScopeFixture.h"

using scopetest::makeDump;
using scopetest::makePanel;
using scopetest::ScopeTest;

namespace {

// Binary mode keeps CR LF pairs as they are on disk, which the checks for "\r\n" need. A file that
// can't be opened gives an empty string rather than an error, so a missing report or settings file
// shows up only in the check that follows.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const int kAxisRadios[] = {IDC_AXIS_OT, IDC_AXIS_TL1, IDC_AXIS_TR1, IDC_AXIS_TL2, IDC_AXIS_TR2};

}  // namespace

// ---------------------------------------------------------------- start-up

TEST_F(ScopeTest, StartUpPreparesTheFormAndBindsTheLibrary) {
    start();
    EXPECT_TRUE(host->unknownIds().empty());
    EXPECT_EQ(lib.registeredWindow(), host->windowHandle());
    EXPECT_EQ(dlg.m_bLibLoaded, 1);
    // The map runs from timer id to period. Timer 2 must be absent here: it belongs to Auto File
    // Save and exists only from the click on that button until its last device is done.
    EXPECT_EQ(host->timers(), (std::map<int, unsigned>{{0, 100}, {1, 1000}}));
    EXPECT_EQ(host->windowIcon(), IDR_MAINFRAME);
    // The About item carries the Korean text as code page 949 bytes.
    ASSERT_EQ(host->systemMenuItems().size(), 1u);
    EXPECT_EQ(host->systemMenuItems()[0].first, 16);
    EXPECT_EQ(host->systemMenuItems()[0].second, "Lumivane \xC1\xA4\xBA\xB8(&A)...");

    EXPECT_EQ(host->control(IDC_YRANGE)->rangeMin, 0);
    EXPECT_EQ(host->control(IDC_YRANGE)->rangeMax, 100);
    EXPECT_EQ(host->pos(IDC_YRANGE), 100);
    EXPECT_EQ(dlg.m_YMax, 100);

    const auto& list = host->list(IDC_DEVICE_LIST);
    ASSERT_EQ(list.columns.size(), 3u);
    EXPECT_EQ(list.columns[0], std::make_pair(std::string("U"), 2));
    EXPECT_EQ(list.columns[1], std::make_pair(std::string("X"), 2));
    EXPECT_EQ(list.columns[2], std::make_pair(std::string("Y"), 2));
    EXPECT_EQ(list.background, platform::rgb(0, 0, 0));
    EXPECT_EQ(list.textColor, platform::rgb(255, 255, 255));
    EXPECT_TRUE(list.rows.empty());

    // The four tilt modes are on the form but hidden after a start under the fixture's default
    // name.
    for (int id : {IDC_MODE_LEFT_TILT_PERCENT, IDC_MODE_LEFT_TILT_MAXIMAL,
                   IDC_MODE_RIGHT_TILT_PERCENT, IDC_MODE_RIGHT_TILT_MAXIMAL})
        EXPECT_FALSE(host->isVisible(id)) << id;
    EXPECT_TRUE(host->isVisible(IDC_X_TOTAL));
    EXPECT_TRUE(host->isVisible(IDC_Y_TOTAL));
    EXPECT_FALSE(host->isVisible(IDC_X_MODULE1));
    EXPECT_FALSE(host->isVisible(IDC_Y_MODULE10));
    // The charts are attached to their template windows.
    EXPECT_EQ(host->customControl(IDC_CHART_X), &dlg.m_ChartX);
    EXPECT_EQ(host->customControl(IDC_CHART_Y), &dlg.m_ChartY);
}

// A capital X in the application name turns the expert controls on. The cases show that a
// lower-case x does not count and that the bare name "X" is enough.
TEST_F(ScopeTest, OnlyTheExpertNameShowsAutoFileSaveAndTheDumpAxisGroup) {
    const struct {
        const char* name;
        bool expert;
    } cases[] = {{"Lumivane", false}, {"LumivaneX", true}, {"Lumivanex", false}, {"X", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeFrameLibrary::active();  // the fixture's library stays
        // Each case needs its own host and dialog, because the name is read while the dialog
        // initialises: the loader and the name must both be set before init(). The host is
        // declared first, so it outlives the dialog that uses it.
        auto h = testsupport::FakeDialogHost::fromTemplate(scopetest::kRcPath, IDD_LUMIVANE_DIALOG);
        CLumivaneDlg d;
        d.setLibraryLoader([this] { return lib.makeLibrary(); });
        h->setApplicationName(c.name);
        h->init(d);
        EXPECT_EQ(d.m_bAutoSaveEnabled, c.expert ? 1 : 0);
        EXPECT_EQ(h->isVisible(IDC_AUTO_FILE_SAVE), c.expert);
        EXPECT_EQ(h->isVisible(IDC_DUMP_AXIS_LABEL), c.expert);
        for (int id : kAxisRadios) EXPECT_EQ(h->isVisible(id), c.expert) << id;
    }
}

TEST_F(ScopeTest, ALibraryThatCannotBeLoadedEndsTheProgramWithItsTwoMessages) {
    // The loader has to be replaced before start(), which is when the library is loaded. A null
    // pointer stands for a library that could not be loaded.
    dlg.setLibraryLoader([] { return std::unique_ptr<vexitra::DeviceLibrary>(); });
    start();
    // The two messages come in a fixed order, the loader's own error first and then the dialog's.
    // The size is asserted so that the indexing below cannot run past the end.
    ASSERT_EQ(host->messages().size(), 2u);
    EXPECT_EQ(host->messages()[0].text, "Failed to load Vexitra USB DLL");
    EXPECT_EQ(host->messages()[0].caption, "Error");
    EXPECT_EQ(host->messages()[0].flags, platform::kMbIconError);
    EXPECT_EQ(host->messages()[1].text, "Load Dll fail");
    EXPECT_EQ(host->exitCode(), 0);
    EXPECT_EQ(dlg.m_bLibLoaded, 0);
}

// ---------------------------------------------------------------- device list

TEST_F(ScopeTest, TheListLeavesBootLoadersOutAndShowsCellCounts) {
    // The boot loader is added first on purpose of the row checks: with it left out, row 0 must be
    // device 7, so row numbers and device numbers differ.
    testsupport::FakeFrame boot = makePanel(3, "Boot/Loader", 10, 10);
    boot.devicetype = 2;
    lib.addFrame(boot);
    lib.addFrame(makePanel(7, "Panel/Rev2", 150, 90));
    testsupport::FakeFrame quiet = makePanel(9, "Wall", 200, 120);
    // A result of 0 means the cell counts could not be read. The device still gets its row, but
    // with "0" and "0" in place of 200 and 120.
    quiet.deviceInfoSTResult = 0;
    lib.addFrame(quiet);
    start();
    for (int id : {IDC_MODE_STOP, IDC_LED_CHECK, IDC_FILE_REPORT})
        EXPECT_TRUE(host->isEnabled(id)) << id;  // as the form has them
    connect();
    const auto& rows = host->list(IDC_DEVICE_LIST).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"Panel/Rev2", "150", "90"}));
    // The row's data holds the device number, not the row index. Later requests take their target
    // from it, as in the setDump pairs that start with 7 or 9.
    EXPECT_EQ(rows[0].data, 7);
    EXPECT_EQ(rows[0].image, 0);
    EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"Wall", "0", "0"}));
    EXPECT_EQ(rows[1].data, 9);
    // Filling the list neither selects a row nor sends a setDump, so no stream starts until the
    // operator picks a device.
    EXPECT_EQ(host->listSelectionMark(IDC_DEVICE_LIST), -1);
    EXPECT_TRUE(setDumps().empty());
    EXPECT_TRUE(host->isEnabled(IDC_MODE_MAXIMAL_IR));

    // The same notice with no frames left must empty the list and disable the mode, LED check and
    // report buttons, since there is no device for them to act on.
    lib.frames().clear();
    connect();
    EXPECT_TRUE(host->list(IDC_DEVICE_LIST).rows.empty());
    for (int id : {IDC_MODE_STOP, IDC_MODE_AMBIENT_IR, IDC_MODE_AMBIENT, IDC_MODE_IR,
                   IDC_MODE_PERCENT, IDC_MODE_MAXIMAL_IR, IDC_LED_CHECK, IDC_FILE_REPORT,
                   IDC_MODE_LEFT_TILT_PERCENT, IDC_MODE_LEFT_TILT_MAXIMAL,
                   IDC_MODE_RIGHT_TILT_PERCENT, IDC_MODE_RIGHT_TILT_MAXIMAL})
        EXPECT_FALSE(host->isEnabled(id)) << id;
}

TEST_F(ScopeTest, SelectingADeviceStopsItReadsItsLayoutAndStartsAmbientIr) {
    testsupport::FakeFrame panel = makePanel(7, "Panel/Rev2", 150, 90);
    panel.sysInfo.X_TILT1 = 3;
    lib.addFrame(panel);
    start("LumivaneX");
    connect();
    // An axis other than OT is chosen beforehand so that the test can tell the axis sent with the
    // selection from the axis the dialog falls back to afterwards.
    click(IDC_AXIS_TL2);
    lib.clearCalls();
    select(0);
    EXPECT_EQ(lib.callNames(), (std::vector<std::string>{"setDump", "getSysInfo", "setDump"}));
    // Code 0 stops the device before its layout is read. The second code joins the axis in the
    // high four bits and the mode in the low four: TL2 is 3 and ambient IR is 1, giving 0x31.
    EXPECT_EQ(setDumps(), (std::vector<std::pair<int, int>>{{7, 0}, {7, 0x31}}));
    // One pause follows from each half of the selection, 500 ms each. The window goes on handling
    // notices during them, which the next test relies on.
    EXPECT_EQ(host->pauses(), (std::vector<unsigned>{500, 500}));
    EXPECT_EQ(dlg.m_ScopeMode, scope::AmbientIr);
    EXPECT_TRUE(host->isChecked(IDC_MODE_AMBIENT_IR));
    // The axis goes back to OT, to be sent with the next request.
    EXPECT_EQ(dlg.m_DumpAxis, scope::OT);
    EXPECT_TRUE(host->isChecked(IDC_AXIS_OT));
    EXPECT_FALSE(host->isChecked(IDC_AXIS_TL2));
    EXPECT_EQ(int{dlg.m_SysInfo.X_TILT1}, 3);  // packed fields: compared by value
    EXPECT_EQ(dlg.m_XCount, 150);
    EXPECT_EQ(dlg.m_YCount, 90);
    EXPECT_TRUE(host->isChecked(IDC_X_TOTAL));
    EXPECT_TRUE(host->isChecked(IDC_Y_TOTAL));
    // The layout reached the settings file under the name's first part.
    const std::string ini = readAll(iniPath());
    EXPECT_NE(ini.find("[Panel]"), std::string::npos);
    EXPECT_NE(ini.find("X_CELL_SIZE=150"), std::string::npos);
    EXPECT_NE(ini.find("X_TILT1=3"), std::string::npos);
}

// The pauses of the selection let the library's notices in. A frame that
// attaches then must not cost the selection its device: the list is
// rebuilt once the selection has finished.
class SelectionPauseTest : public ScopeTest, public ::testing::WithParamInterface<int> {};

TEST_P(SelectionPauseTest, AFrameAttachingDuringASelectionPauseIsListedAfterIt) {
    // The stepping host has to be in place before start(), because the dialog is initialised
    // against whichever host the fixture holds then.
    scopetest::SteppingHost& h = useSteppingHost();
    lib.addFrame(makePanel(7, "Panel/Rev2", 150, 90));
    start("LumivaneX");
    connect();
    auto attach = [&] {
        lib.addFrame(makePanel(9, "Wall/Rev3", 40, 30));
        connect();
    };
    // Parameter 0 attaches the frame in the first pause. Parameter 1 uses the first pause only to
    // set the hook again, so the frame attaches in the second.
    if (GetParam() == 0) h.duringNextPause = attach;
    else h.duringNextPause = [&] { h.duringNextPause = attach; };
    lib.clearCalls();
    select(0);
    // Both requests must still go to device 7. Rebuilding the list in the middle of the selection
    // would lose the row that the second request depends on.
    EXPECT_EQ(setDumps(), (std::vector<std::pair<int, int>>{{7, 0}, {7, scope::AmbientIr}}));
    EXPECT_EQ(dlg.m_XCount, 150);
    EXPECT_EQ(int{dlg.m_SysInfo.Y_CELL_SIZE}, 90);
    EXPECT_EQ(host->list(IDC_DEVICE_LIST).rows.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(FirstAndSecondPause, SelectionPauseTest, ::testing::Values(0, 1));

TEST_F(ScopeTest, WhenGetSysInfoFailsTheListCountsAndTheSettingsFileGiveTheLayout) {
    testsupport::FakeFrame panel = makePanel(7, "Panel/Rev2", 150, 90);
    panel.sysInfoResult = 0;
    lib.addFrame(panel);
    {
        // The inner block closes the stream, so the settings are on disk before the dialog reads
        // them. The section is named "Panel", the part of the device name before the slash.
        std::ofstream ini(iniPath(), std::ios::binary);
        ini << "[Panel]\r\nX_MODULE_CELL=50\r\nY_MODULE_CELL=30\r\n"
               "[SETTING]\r\nMIN_ADC_O_PER=40\r\nMIN_ADC_T_PER=25\r\n";
    }
    start();
    connect();
    select(0);
    // The file gives no cell counts, so 150 and 90 can only come from the list row. The module
    // sizes then follow from the file: 150 cells in modules of 50 make three, and 90 in modules of
    // 30 make three.
    EXPECT_EQ(int{dlg.m_SysInfo.X_CELL_SIZE}, 150);
    EXPECT_EQ(int{dlg.m_SysInfo.Y_CELL_SIZE}, 90);
    EXPECT_EQ(dlg.m_XModuleSizes, (std::vector<unsigned>{50, 50, 50}));
    EXPECT_EQ(dlg.m_YModuleSizes, (std::vector<unsigned>{30, 30, 30}));
    EXPECT_EQ(dlg.m_MinAdcOPer, 40);
    EXPECT_EQ(dlg.m_MinAdcTPer, 25);
    // Nothing was written over the hand-made section.
    EXPECT_EQ(readAll(iniPath()).find("X_CELL_SIZE"), std::string::npos);
}

TEST_F(ScopeTest, AClickBesideTheRowsDoesNothing) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 150, 90));
    start();
    connect();
    lib.clearCalls();
    // Row -1 is a click that hits no row. It must return before the first request and before the
    // first pause, or it would stop a running device for nothing.
    select(-1);
    EXPECT_TRUE(lib.calls().empty());
    EXPECT_TRUE(host->pauses().empty());
}

TEST_F(ScopeTest, ANewDeviceCountRebuildsTheListAndLeavesTheScopeAsItIs) {
    startWithPanel();
    // Every cell holds 9 and the scope shows 40 per dump unit, so the average text becomes 9 * 40
    // = 360.00. That text gives the test something to lose if the rebuild were to reset the scope.
    deliver(makeDump(std::vector<std::uint8_t>(150, 9), std::vector<std::uint8_t>(90, 9)));
    lib.addFrame(makePanel(9, "Wall/Rev3", 200, 120));
    connect();
    EXPECT_EQ(host->list(IDC_DEVICE_LIST).rows.size(), 2u);
    EXPECT_EQ(dlg.m_XCount, 150);
    EXPECT_EQ(dlg.m_ScopeMode, scope::AmbientIr);
    EXPECT_EQ(dlg.m_XAverageText, "360.00");
}

// ---------------------------------------------------------------- Dump Axis

TEST_F(ScopeTest, ADumpAxisChangeReachesTheDeviceInModesUpToMaximalIrOnly) {
    startWithPanel("LumivaneX");
    const struct {
        int radio;
        int code;
    } axes[] = {{IDC_AXIS_TL1, 0x11}, {IDC_AXIS_TR1, 0x21}, {IDC_AXIS_TL2, 0x31},
                {IDC_AXIS_TR2, 0x41}, {IDC_AXIS_OT, 0x01}};
    for (const auto& a : axes) {
        lib.clearCalls();
        click(a.radio);
        EXPECT_EQ(setDumps(), (std::vector<std::pair<int, int>>{{7, a.code}})) << a.radio;
    }
    click(IDC_MODE_LEFT_TILT_PERCENT);
    // The mode click may send a request of its own. Clearing the calls leaves only what the axis
    // click sends, which must be nothing in a tilt mode, while the chosen axis is still
    // remembered.
    lib.clearCalls();
    click(IDC_AXIS_TR1);
    EXPECT_TRUE(setDumps().empty());
    EXPECT_EQ(dlg.m_DumpAxis, scope::TR1);
}

// ---------------------------------------------------------------- layout

TEST_F(ScopeTest, TheLayoutStretchesTheChartsAndMovesTheButtonRows) {
    start("LumivaneX");
    // The rectangle is returned by value and looked up at each call, so every check sees the
    // position after the latest OnSize.
    const auto rect = [&](int id) { return host->control(id)->rect; };
    // The fake host's rectangles start as the template's, so the kept
    // corners are the template's numbers.
    dlg.OnSize(1000, 700);
    // Width follows the window, 1000 - 20 = 980, while the top and the height of 85 stay the
    // template's. The log is the one that also grows in height: 700 - 294 - 150 = 256.
    EXPECT_EQ(rect(IDC_CHART_X), (platform::Rect{14, 75, 14 + 980, 75 + 85}));
    EXPECT_EQ(rect(IDC_CHART_Y), (platform::Rect{14, 201, 994, 286}));
    EXPECT_EQ(rect(IDC_GROUP_X), (platform::Rect{8, 43, 988, 165}));
    EXPECT_EQ(rect(IDC_LOG), (platform::Rect{9, 294, 989, 294 + 700 - 294 - 150}));
    // The lower rows hang from the bottom edge: the axis row at 700 - 130 = 570, the buttons at
    // 700 - 100 = 600 and the rights line at 700 - 20 = 680. Their sizes do not change.
    EXPECT_EQ(rect(IDC_DUMP_AXIS_LABEL), (platform::Rect{15, 570, 95, 590}));
    EXPECT_EQ(rect(IDC_AXIS_TR2), (platform::Rect{420, 570, 500, 590}));
    EXPECT_EQ(rect(IDC_MODE_STOP), (platform::Rect{15, 600, 87, 670}));
    EXPECT_EQ(rect(IDC_MODE_RIGHT_TILT_MAXIMAL), (platform::Rect{672, 600, 744, 670}));
    EXPECT_EQ(rect(IDC_FILE_REPORT), (platform::Rect{837, 600, 909, 670}));
    EXPECT_EQ(rect(IDC_RIGHTS), (platform::Rect{10, 680, 510, 700}));
    // Moving a hidden control does not show it.
    EXPECT_FALSE(host->isVisible(IDC_MODE_RIGHT_TILT_MAXIMAL));

    // Each size is too small in one direction only, so either one is enough to make OnSize keep
    // the previous layout.
    for (platform::Size small : {platform::Size{799, 700}, platform::Size{1000, 499}}) {
        dlg.OnSize(small.cx, small.cy);
        EXPECT_EQ(rect(IDC_MODE_STOP), (platform::Rect{15, 600, 87, 670}));
        EXPECT_EQ(rect(IDC_CHART_X).right, 994);
    }
}

// ---------------------------------------------------------------- File Report

TEST_F(ScopeTest, FileReportInMaximalIrWritesTheCollectedLevelsAsAWorksheet) {
    // The panel is 3 by 2 cells to match the dumps of three X and two Y values used below.
    lib.addFrame(makePanel(7, "Panel/Rev2", 3, 2, 3, 2));
    start();
    connect();
    select(0);
    click(IDC_MODE_MAXIMAL_IR);
    deliver(makeDump({10, 0, 20}, {1, 1}));
    const std::string chosen = (dir / "report").string();
    // The answer is queued before the click because the save dialog opens inside the click
    // handler. The path has no extension; the dialog code adds ".xls".
    host->queueFileDialogAnswer(chosen);
    click(IDC_FILE_REPORT);
    EXPECT_EQ(dlg.m_bCollect, 1);  // armed; the save dialog returned at once here
    const std::string report = readAll(chosen + ".xls");
    ASSERT_GE(report.size(), 12u);
    // The lengths 8 and 4 are needed because the bytes include zeros: without them the string
    // would end at the first one. The size check above keeps size() - 4 from wrapping below zero.
    EXPECT_EQ(report.substr(0, 8), std::string("\x09\x00\x04\x00\x02\x00\x10\x00", 8));
    EXPECT_EQ(report.substr(report.size() - 4), std::string("\x0A\x00\x00\x00", 4));
    EXPECT_NE(report.find("X-Side"), std::string::npos);
}

// The window keeps handling dumps during the pauses around the request, so
// the collection may be complete (and the LED check done) before the save
// dialog opens; the report must be offered all the same.
TEST_F(ScopeTest, FileReportStillAsksForAPathWhenTheCollectionCompletesDuringItsPause) {
    class DumpingHost : public testsupport::FakeDialogHost {
    public:
        using FakeDialogHost::FakeDialogHost;
        std::function<void()> duringPause;
        void pause(unsigned milliseconds) override {
            FakeDialogHost::pause(milliseconds);
            // The hook runs in every pause until it is cleared, so a collection can receive a dump
            // at each pause of the request.
            if (duringPause) duringPause();
        }
    };
    auto dumping = std::make_unique<DumpingHost>(
        testsupport::RcFile::load(std::string(VEXITRA_SOURCE_DIR) + "/" + scopetest::kRcPath),
        IDD_LUMIVANE_DIALOG);
    // The fixture owns the host through its base type, so this plain pointer is the way to reach
    // the hook. It stays valid while the fixture keeps the host.
    DumpingHost* h = dumping.get();
    host = std::move(dumping);
    lib.addFrame(makePanel(7, "Panel/Rev2", 3, 2, 3, 2));
    start();
    connect();
    select(0);
    click(IDC_MODE_MAXIMAL_IR);
    const std::vector<std::uint8_t> dump = makeDump({10, 0, 20}, {1, 1});
    // The hook is set only after the selection and the mode click, so their pauses deliver nothing
    // and the dumps arrive during File Report alone.
    h->duringPause = [&] { deliver(dump); };
    const std::string chosen = (dir / "paused").string();
    host->queueFileDialogAnswer(chosen);
    click(IDC_FILE_REPORT);
    // The hook refers to local variables of this test, while the host lives on in the fixture. It
    // is cleared so that no later pause can call it after they are gone.
    h->duringPause = nullptr;
    EXPECT_NE(host->control(IDC_LOG)->richText.find(scope::kLedCheckHeading), std::string::npos);
    const std::string report = readAll(chosen + ".xls");
    ASSERT_FALSE(report.empty()) << "no save dialog, no report";
    EXPECT_NE(report.find("Average :"), std::string::npos);  // the collection is in it
}

TEST_F(ScopeTest, FileReportOutsideTheMaximalModesShowsNoDialog) {
    startWithPanel();
    // Old levels are put in first, so the empty vector below proves that the click cleared them
    // although it armed no collection and offered no file.
    dlg.m_CollectX = {1, 2, 3};
    click(IDC_FILE_REPORT);
    EXPECT_TRUE(dlg.m_CollectX.empty());
    EXPECT_EQ(dlg.m_bCollect, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir) ||
                !std::filesystem::exists(dir / "report.xls"));
}

// ---------------------------------------------------------------- Auto File Save

TEST_F(ScopeTest, AutoFileSaveVisitsEveryDeviceInMaximalIrAndWritesItsDailyFile) {
    lib.addFrame(makePanel(7, "Panel/Rev2", 3, 2, 3, 2));
    lib.addFrame(makePanel(9, "Wall/Rev3", 3, 2, 3, 2));
    start("LumivaneX");
    connect();
    select(0);
    const auto cwd = std::filesystem::current_path();
    // The daily files are written under relative names, so the working directory must be the
    // test's own. It is put back at the end, as the setting is shared by the whole process.
    std::filesystem::current_path(dir);

    click(IDC_AUTO_FILE_SAVE);
    EXPECT_EQ(host->timers().count(2), 1u);
    EXPECT_EQ(dlg.m_AutoSaveRemaining, 2);
    lib.clearCalls();
    // Each device takes two ticks: the first sends maximal IR, the second arms the collection. The
    // walk goes from the last row to the first, so device 9 comes before device 7.
    dlg.OnTimer(2);  // last row: maximal IR
    EXPECT_EQ(setDumps(), (std::vector<std::pair<int, int>>{{9, 5}}));
    EXPECT_EQ(dlg.m_LastDumpCode, 5);
    EXPECT_EQ(dlg.m_ScopeMode, scope::AmbientIr);  // the buttons stay as they were
    dlg.OnTimer(2);  // last row: armed
    // The index is the row number counted from 1, and 0 means that nothing is armed. The same
    // number ends the file name, hence "Wall_2.txt" for the second row.
    EXPECT_EQ(dlg.m_FileSaveIndex, 2);
    deliver(makeDump({10, 0, 20}, {1, 1}));
    EXPECT_EQ(dlg.m_FileSaveIndex, 0);
    const std::string saved = readAll(dir / "Wall_2.txt");
    // Levels are dump values times 40: 10, 0 and 20 give 400, 0 and 800. The zero cell counts in
    // the average, 1200 / 3 = 400.
    EXPECT_NE(saved.find("X0\t400\r\nX1\t0\r\nX2\t800\r\nXAvr\t400\r\n"), std::string::npos);
    EXPECT_NE(saved.find("Y0\t40\r\nY1\t40\r\nYAvr\t40\r\n"), std::string::npos);

    dlg.OnTimer(2);
    dlg.OnTimer(2);
    EXPECT_EQ(setDumps().back(), std::make_pair(7, 5));
    EXPECT_EQ(dlg.m_FileSaveIndex, 1);
    deliver(makeDump({1, 1, 1}, {2, 2}));
    EXPECT_TRUE(std::filesystem::exists(dir / "Panel_1.txt"));
    // With no device left, one more tick is what removes timer 2; writing the last file does not
    // do it.
    dlg.OnTimer(2);
    EXPECT_EQ(host->timers().count(2), 0u);

    std::filesystem::current_path(cwd);
}

// A failed write's message box stays open while timer 2 goes on and arms the
// next device; that device's collection completes behind the box and must
// still reach its file once the box is closed.
TEST_F(ScopeTest, AFailedAutoSaveWriteCostsNoOtherDeviceItsColumn) {
    scopetest::SteppingHost& h = useSteppingHost();
    lib.addFrame(makePanel(7, "Alpha/1", 3, 2, 3, 2));
    lib.addFrame(makePanel(8, "Beta/2", 3, 2, 3, 2));
    lib.addFrame(makePanel(9, "Gamma/3", 3, 2, 3, 2));
    start("LumivaneX");
    connect();
    select(0);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // Gamma's file cannot be written: its temporary name is a directory.
    std::filesystem::create_directories(dir / "Gamma_3.txt.new" / "taken");

    const std::vector<std::uint8_t> dump = makeDump({10, 0, 20}, {1, 1});
    click(IDC_AUTO_FILE_SAVE);
    dlg.OnTimer(2);
    dlg.OnTimer(2);
    ASSERT_EQ(dlg.m_FileSaveIndex, 3);
    // This runs inside the deliver() call for Gamma, while that call waits for its message box.
    // Both ticks and Beta's dump are thus handled before Gamma's failed write returns.
    h.duringNextBox = [&] {
        dlg.OnTimer(2);  // Beta: maximal IR
        dlg.OnTimer(2);  // Beta: armed
        deliver(dump);   // Beta's collection completes while the box is open
    };
    deliver(dump);  // Gamma's write fails
    ASSERT_EQ(host->messageTexts().size(), 1u);
    EXPECT_NE(host->messageTexts()[0].find("Cannot write the file"), std::string::npos);
    // Closing the box must not reset the index to 0, because by then it belongs to Beta. Beta
    // stays armed, and the next dump writes its file and clears the index.
    EXPECT_EQ(dlg.m_FileSaveIndex, 2);
    deliver(dump);
    EXPECT_NE(readAll(dir / "Beta_2.txt").find("X0\t400\r\n"), std::string::npos);
    EXPECT_EQ(dlg.m_FileSaveIndex, 0);

    // Alpha follows with the usual two ticks and a dump, which shows that the walk goes on after
    // the failure. Gamma is not tried again and leaves no file under its final name.
    dlg.OnTimer(2);
    dlg.OnTimer(2);
    deliver(dump);
    EXPECT_NE(readAll(dir / "Alpha_1.txt").find("X0\t400\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "Gamma_3.txt"));
    std::filesystem::current_path(cwd);
}

// ---------------------------------------------------------------- shutdown

TEST_F(ScopeTest, ShutdownStopsTheStreamAndReleasesTheLibraryOnlyWhenItStopped) {
    for (int result : {0, 1}) {
        SCOPED_TRACE(result);
        // For setDump a result of 0 means the stream stopped, unlike the device queries above,
        // where 0 means failure. Only then may the library be released; with 1 the dialog must
        // keep it.
        testsupport::FakeFrameLibrary::active().setDumpResult = result;
        auto h = testsupport::FakeDialogHost::fromTemplate(scopetest::kRcPath, IDD_LUMIVANE_DIALOG);
        CLumivaneDlg d;
        d.setLibraryLoader([this] { return lib.makeLibrary(); });
        h->init(d);
        // A code other than 0 is set so that the 0 found after OnDestroy proves a reset. It
        // happens for both results, even when the stop did not succeed.
        d.m_LastDumpCode = 0x15;
        lib.clearCalls();
        d.OnDestroy();
        // No device was selected in this dialog, so the stop request carries device 0. Clearing
        // the calls beforehand leaves OnDestroy's single request to compare.
        EXPECT_EQ(setDumps(), (std::vector<std::pair<int, int>>{{0, 0}}));
        EXPECT_EQ(d.m_LastDumpCode, 0);
        EXPECT_TRUE(h->timers().empty());
        EXPECT_EQ(d.deviceLibrary() == nullptr, result == 0);
    }
}

TEST_F(ScopeTest, TheAboutItemOpensTheAboutBox) {
    start();
    // 16 is the command id that start-up gave the About item in the system menu. The handler
    // returns true for it and false for a command that is not its own.
    EXPECT_TRUE(dlg.OnSysCommand(16));
    EXPECT_EQ(host->modalTemplates(), (std::vector<int>{IDD_ABOUTBOX}));
    EXPECT_FALSE(dlg.OnSysCommand(0xF060));
}
