// The scope's dump handler with any frame layout and any levels: the frame
// reports any cell counts, cells per module and tilts (getSysInfo and
// getDeviceInfoST), and the operator then clicks modes, modules, captures,
// the Filter, the Bar and LED Check, moves the track bar, while dumps of any
// length and content arrive, through the window message (as long as the
// layout says) and with a size of their own. The averages must stay numbers
// and the collections within their windows.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "devicelib/MessageIds.h"
#include "fuzz/support/FuzzCheck.h"
#include "scope/CLumivaneDlg.h"
#include "scope/resource.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/support/FakeFrameLibrary.h"
#include "tests/support/RcTemplate.h"

namespace {

const int kButtons[] = {
    IDC_MODE_STOP, IDC_MODE_AMBIENT_IR, IDC_MODE_AMBIENT, IDC_MODE_IR, IDC_MODE_PERCENT,
    IDC_MODE_MAXIMAL_IR, IDC_MODE_LEFT_TILT_PERCENT, IDC_MODE_LEFT_TILT_MAXIMAL,
    IDC_MODE_RIGHT_TILT_PERCENT, IDC_MODE_RIGHT_TILT_MAXIMAL, IDC_X_TOTAL, IDC_X_MODULE1,
    IDC_X_MODULE2, IDC_X_MODULE9, IDC_X_MODULE10, IDC_Y_TOTAL, IDC_Y_MODULE1, IDC_Y_MODULE5,
    IDC_Y_MODULE10, IDC_CAPTURE1, IDC_CAPTURE2, IDC_FILTER, IDC_BAR, IDC_LED_CHECK,
    IDC_AXIS_OT, IDC_AXIS_TL1, IDC_AXIS_TR1, IDC_AXIS_TL2, IDC_AXIS_TR2};

constexpr int kMaxActions = 32;
constexpr long long kPointBudget = 8000;

bool isNumber(const std::string& text) {
    return text.find("nan") == std::string::npos && text.find("inf") == std::string::npos;
}

// A dump adds to a collection only up to its window. A finished collection
// is kept as it is when the window changes afterwards (every use clears it
// first), so only a collection that grew is held to the present window.
bool withinWindow(std::size_t before, std::size_t after, int count) {
    return after <= before || after <= static_cast<std::size_t>(std::max(count, 0));
}

struct CollectionSizes {
    std::size_t x, y;
    explicit CollectionSizes(const CLumivaneDlg& dlg)
        : x(dlg.m_CollectX.size()), y(dlg.m_CollectY.size()) {}
};

void check(const CLumivaneDlg& dlg, const CollectionSizes& before) {
    fuzzcheck::require(isNumber(dlg.m_XAverageText) && isNumber(dlg.m_YAverageText),
                       "an average is not a number");
    fuzzcheck::require(!std::isnan(dlg.m_ChartX.m_dMarkReference) &&
                           !std::isnan(dlg.m_ChartY.m_dMarkReference),
                       "a mark reference is not a number");
    fuzzcheck::require(withinWindow(before.x, dlg.m_CollectX.size(), dlg.m_XCount),
                       "X collection grew beyond its window");
    fuzzcheck::require(withinWindow(before.y, dlg.m_CollectY.size(), dlg.m_YCount),
                       "Y collection grew beyond its window");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzzcheck::silenceStdout(), true);
    (void)quiet;
    static const std::shared_ptr<const testsupport::RcFile> rc =
        testsupport::RcFile::load(std::string(VEXITRA_SOURCE_DIR) + "/scope/Lumivane.rc");
    // The settings file is the scope_settings target's to fuzz; here it
    // would cost each selection twelve rewrites of a file. In a directory
    // that does not exist every profile call fails at once, and the layout
    // comes from the frame alone.
    static const std::string directory = fuzzcheck::scratchDirectory() + "absent/";

    FuzzedDataProvider in(data, size);
    testsupport::FakeFrameLibrary lib;
    testsupport::FakeFrame frame;
    frame.name = in.ConsumeBool() ? "Panel/Rev2" : in.ConsumeRandomLengthString(40);
    frame.devicetype = 0;
    frame.usbindexNo = 7;
    frame.sysInfoResult = in.ConsumeBool() ? 1 : 0;
    frame.xCells = in.ConsumeIntegral<std::int16_t>();
    frame.yCells = in.ConsumeIntegral<std::int16_t>();
    const std::string sysInfo = in.ConsumeBytesAsString(sizeof(vexitra::SysInfo));
    std::memcpy(&frame.sysInfo, sysInfo.data(), sysInfo.size());
    // Mostly layouts of up to 255 cells an axis (ten modules of 16 and
    // more, quick to chart), sometimes up to a few thousand (past the 1024
    // the captures hold), now and then any 16-bit count.
    const int spread = in.ConsumeIntegralInRange(0, 15);
    if (spread != 0) {
        const int limit = spread <= 3 ? 2100 : 256;
        frame.sysInfo.X_CELL_SIZE = static_cast<std::uint16_t>(frame.sysInfo.X_CELL_SIZE % limit);
        frame.sysInfo.Y_CELL_SIZE = static_cast<std::uint16_t>(frame.sysInfo.Y_CELL_SIZE % limit);
        frame.xCells %= limit;
        frame.yCells %= limit;
    }
    lib.addFrame(frame);

    CLumivaneDlg dlg;
    dlg.setLibraryLoader([&lib] { return lib.makeLibrary(); });
    dlg.setProgramDirectory(directory);
    testsupport::FakeDialogHost host(rc, IDD_LUMIVANE_DIALOG);
    host.setApplicationName("LumivaneX");
    host.setClientSize({950, 806});
    // The charts are painted on every dump; what they drew is never asked here.
    host.setRecordDrawing(false);
    lib.setReceiver(&dlg);
    host.init(dlg);
    dlg.OnLibraryMessage(vexitra::kMsgUsbConnect, 1);
    host.clickRow(dlg, IDC_DEVICE_LIST, 0);

    // Charting a dump costs a point per cell of both windows; past this many
    // points a run takes no more dumps, so that frames of many thousand
    // cells still run quickly.
    long long pointBudget = kPointBudget;
    auto affordable = [&] {
        pointBudget -= std::max(dlg.m_XCount, 0) + std::max(dlg.m_YCount, 0);
        return pointBudget >= 0;
    };
    for (int action = 0; action < kMaxActions && in.remaining_bytes() > 0; ++action) {
        const CollectionSizes before(dlg);
        switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            host.click(dlg, in.PickValueInArray(kButtons));
            break;
        case 1: {
            if (!affordable()) break;
            // As the library hands it over: as long as the layout says.
            std::vector<std::uint8_t> dump(dlg.DumpSize());
            const std::string levels = in.ConsumeBytesAsString(dump.size());
            std::memcpy(dump.data(), levels.data(), levels.size());
            dlg.OnLibraryMessage(vexitra::kMsgDump, reinterpret_cast<std::uintptr_t>(dump.data()));
            break;
        }
        case 2: {
            if (!affordable()) break;
            // Any length, shorter or longer than the layout.
            const std::vector<std::uint8_t> dump =
                in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 4096));
            dlg.OnReadDump(dump.data(), dump.size());
            break;
        }
        case 3:
            dlg.OnHScroll(IDC_YRANGE, in.ConsumeIntegralInRange(0, 8), in.ConsumeIntegralInRange(-5, 105));
            break;
        default:
            dlg.OnTimer(0);
            break;
        }
        check(dlg, before);
    }
    dlg.OnDestroy();
    return 0;
}
