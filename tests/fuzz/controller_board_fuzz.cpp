// The board's calibration and touch-area arithmetic: any parameter block
// (the frame's current calibration is composed with the new one), any display
// record, any board size and any touched points, in every board mode; and
// the pure solve with any 32-bit points.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "controller/AffineSolve.h"
#include "controller/BoardGeometry.h"
#include "controller/DrawBoardDlg.h"
#include "controller/resource.h"
#include "fuzz/support/FuzzCheck.h"
#include "tests/support/FakeDialogHost.h"

namespace {

// Starts from a zeroed record and copies in only the bytes the input still has, so a short input
// leaves the tail at zero. The raw copy needs a trivially copyable T.
template <typename T>
T fill(FuzzedDataProvider& in) {
    T record{};
    const std::string bytes = in.ConsumeBytesAsString(sizeof record);
    std::memcpy(&record, bytes.data(), bytes.size());
    return record;
}

void solveAnything(FuzzedDataProvider& in) {
    std::array<platform::Point, 3> measured, targets;
    for (auto& p : measured) p = {in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>()};
    for (auto& p : targets) p = {in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>()};
    const controller::AffineSolution s = controller::solveAffine(measured, targets);
    // Three points need not determine a solution, so the conversions below run only on a valid
    // one.
    if (!s.valid()) return;
    (void)controller::displayCalibrationFrom(s);
    const auto fresh = controller::deviceCoefficientsFrom(s, in.ConsumeIntegral<std::int32_t>(),
                                                          in.ConsumeIntegral<std::int32_t>());
    // Left uninitialized here because the next loop draws all seven entries, a divisor of 0
    // included.
    std::array<std::int32_t, 7> current;
    for (auto& c : current) c = in.ConsumeIntegral<std::int32_t>();
    const auto composed = controller::composeCalibration(fresh, current);
    // Entry 6 must come out as 1000 whatever divisor the drawn current calibration carried.
    fuzzcheck::require(composed.result[6] == 1000, "composed divisor is 1000");
    (void)controller::touchAreaFromRect(
        {in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>(),
         in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>()},
        in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>());
}

}  // namespace

// libFuzzer calls this once before the first input, so the output is silenced a single time for
// all runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzcheck::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        solveAnything(in);
        return 0;
    }

    vexitra::TouchParam param = fill<vexitra::TouchParam>(in);
    // Random bytes would seldom hit the marker by chance, so about half the runs set it.
    if (in.ConsumeBool()) param.ValidMarker = vexitra::kTouchParamValidMarker;
    testsupport::FakeDialogHost host;
    // Mouse positions are 16-bit values; boards up to an 8K display (larger
    // ones only draw more grid lines, and slow the run down).
    host.setClientSize({in.ConsumeIntegralInRange(0, 8192), in.ConsumeIntegralInRange(0, 8192)});
    // The null case opens the board without a parameter block. The block is declared before the
    // board and so outlives it.
    CDrawBoardDlg board(in.ConsumeBool() ? &param : nullptr);
    static const int kModes[] = {CDrawBoardDlg::kModeCalibration, CDrawBoardDlg::kModeDrawing,
                                 CDrawBoardDlg::kModeTouchArea};
    // Mode, display link and display record are set before init, so the board initializes with
    // them already in place.
    board.m_Mode = in.PickValueInArray(kModes);
    board.m_bTiedToDisplay = in.ConsumeBool();
    board.m_Display = fill<vexitra::HostConfig>(in);
    host.init(board);

    static const int kButtons[] = {IDC_BOARD_OK, IDC_BOARD_RETRY, IDC_BOARD_ERASE, IDC_BOARD_EXIT};
    // Each pass draws at least a coordinate while bytes remain, so the input shrinks and the loop
    // ends even if no button closes the board.
    while (in.remaining_bytes() > 0 && !host.endResult()) {
        const int x = in.ConsumeIntegral<std::int16_t>();
        const int y = in.ConsumeIntegral<std::int16_t>();
        switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: board.OnLButtonDown(x, y, platform::kMkLButton); break;
        case 1: board.OnMouseMove(x, y, in.ConsumeBool() ? platform::kMkLButton : 0); break;
        case 2: board.OnLButtonUp(x, y, 0); break;
        // The mask turns negative draws into sizes from 0 to 8191: -1 becomes 8191, and 8192
        // becomes 0.
        case 3: board.OnSize(x & 8191, y & 8191); break;
        case 4: host.click(board, in.PickValueInArray(kButtons)); break;
        }
    }
    // A board still open when the input runs out is confirmed, so the arithmetic behind OK also
    // sees whatever points were gathered.
    if (!host.endResult()) host.click(board, IDC_BOARD_OK);
    board.OnDestroy();
    return 0;
}
