#pragma once
// A scope main dialog on a fake host seeded from its form, wired to a fake
// frame library, started the way the program starts, with its settings
// file in a directory of the test's own.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devicelib/MessageIds.h"
#include "scope/CLumivaneDlg.h"
#include "scope/resource.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/support/FakeFrameLibrary.h"
#include "tests/support/RcTemplate.h"
#include "tests/support/SteppingHost.h"

namespace scopetest {

inline constexpr const char* kRcPath = "scope/Lumivane.rc";

// A frame whose layout comes back from getSysInfo and getDeviceInfoST.
inline testsupport::FakeFrame makePanel(int usb, const std::string& name, int xCells, int yCells,
                                        int xModule = 16, int yModule = 16) {
    testsupport::FakeFrame f;
    f.usbindexNo = usb;
    f.name = name;
    f.version = "2.10";
    f.devicetype = 0;
    f.xCells = xCells;
    f.yCells = yCells;
    f.sysInfo.X_CELL_SIZE = static_cast<std::uint16_t>(xCells);
    f.sysInfo.Y_CELL_SIZE = static_cast<std::uint16_t>(yCells);
    f.sysInfo.X_MODULE_CELL = static_cast<std::uint16_t>(xModule);
    f.sysInfo.Y_MODULE_CELL = static_cast<std::uint16_t>(yModule);
    return f;
}

// A dump as the library hands it over: 7 header bytes, X levels, Y levels.
inline std::vector<std::uint8_t> makeDump(const std::vector<std::uint8_t>& x,
                                          const std::vector<std::uint8_t>& y) {
    std::vector<std::uint8_t> d(7, 0xEE);
    d.insert(d.end(), x.begin(), x.end());
    d.insert(d.end(), y.begin(), y.end());
    return d;
}

using testsupport::SteppingHost;

class ScopeTest : public ::testing::Test {
protected:
    ScopeTest()
        : host(testsupport::FakeDialogHost::fromTemplate(kRcPath, IDD_LUMIVANE_DIALOG)) {
        dlg.setLibraryLoader([this] { return lib.makeLibrary(); });
        lib.setReceiver(&dlg);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(::testing::TempDir()) /
              (std::string("scope_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        dlg.setProgramDirectory(dir.string() + "/");
        host->setClientSize({950, 806});
    }
    ~ScopeTest() override { std::filesystem::remove_all(dir); }

    void start(const std::string& applicationName = "Lumivane") {
        host->setApplicationName(applicationName);
        host->init(dlg);
    }
    void connect() { dlg.OnLibraryMessage(vexitra::kMsgUsbConnect, lib.frames().size()); }
    // Start with one 150 x 90 panel in 16-cell modules and select it.
    void startWithPanel(const std::string& applicationName = "Lumivane") {
        lib.addFrame(makePanel(7, "Panel/Rev2", 150, 90));
        start(applicationName);
        connect();
        select(0);
    }
    void select(int row) { host->clickRow(dlg, IDC_DEVICE_LIST, row); }
    void click(int id) { host->click(dlg, id); }
    void deliver(const std::vector<std::uint8_t>& dump) {
        dlg.OnLibraryMessage(vexitra::kMsgDump, reinterpret_cast<std::uintptr_t>(dump.data()));
    }
    // (usbindexNo, code) of every setDump call so far.
    std::vector<std::pair<int, int>> setDumps() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& c : lib.callsOf("setDump"))
            out.emplace_back(static_cast<int>(c.args[0]), static_cast<int>(c.args[1]));
        return out;
    }
    // Replaces the host (before start) with one that can act inside pauses
    // and message boxes.
    SteppingHost& useSteppingHost() {
        auto stepping = std::make_unique<SteppingHost>(
            testsupport::RcFile::load(std::string(VEXITRA_SOURCE_DIR) + "/" + kRcPath),
            IDD_LUMIVANE_DIALOG);
        SteppingHost& h = *stepping;
        h.setClientSize({950, 806});
        host = std::move(stepping);
        return h;
    }
    std::string iniPath() const { return (dir / "Lumivane.ini").string(); }

    testsupport::FakeFrameLibrary lib;
    CLumivaneDlg dlg;  // outlives the host's hold on its charts
    std::unique_ptr<testsupport::FakeDialogHost> host;
    std::filesystem::path dir;
};

}  // namespace scopetest
