#pragma once
// The scope's acquisition state: what the dialog keeps between dumps and
// what the LED check, the File Report and the automatic file save read.
// Plain data; the operations on it are members of CLumivaneDlg, which
// derives from ScopeState so the handlers read the members by their names.
//
// Levels: a dump carries one unsigned byte per receiver cell. Collections
// hold level x 40 (without the Filter factor); captures hold level x factor.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devicelib/DeviceRecords.h"

namespace scope {

// What the device is asked to dump; the value is also the low part of the
// code sent with setDump.
enum ScopeMode : int {
    Stop = 0,
    AmbientIr = 1,
    Ambient = 2,
    Ir = 3,
    Percent = 4,
    MaximalIr = 5,
    LeftTiltPercent = 6,
    LeftTiltMaximal = 7,
    RightTiltPercent = 8,
    RightTiltMaximal = 9,
};

// Which light paths the modes 0..5 look along; OR-ed into their code.
enum DumpAxis : int {
    OT = 0x00,
    TL1 = 0x10,
    TR1 = 0x20,
    TL2 = 0x30,
    TR2 = 0x40,
};

constexpr int kModeCount = 10;
constexpr int kMaxModules = 10;          // module buttons per axis
constexpr std::size_t kCaptureSize = 1024;  // levels of one reference capture
constexpr std::size_t kDumpHeaderSize = 7;  // bytes before the first X level
constexpr int kCollectScale = 40;        // collections and averages: level x 40

constexpr int kCaptureOff = 1;
constexpr int kCaptureShown = 2;

// Modes whose average is the chart's mark reference and in which the LED
// check and the File Report collect.
constexpr bool isMaximalMode(int mode) {
    return mode == MaximalIr || mode == LeftTiltMaximal || mode == RightTiltMaximal;
}
// Tilt modes send their code without axis bits and use the tilt threshold.
constexpr bool isTiltMode(int mode) { return mode > MaximalIr; }

// A reference trace. X cell c sits at index c, Y cell c at index
// X cell count + c; cells whose index would fall at or beyond kCaptureSize
// are neither stored nor drawn from it.
struct ScopeCapture {
    int state = kCaptureOff;  // kCaptureOff or kCaptureShown
    bool pending = false;     // the next dump fills it
    std::array<double, kCaptureSize> levels{};
};

struct ScopeState {
    int m_bLibLoaded = 0;
    int m_ScopeMode = Stop;
    int m_DumpAxis = OT;
    // Low byte of (axis | mode) of the last mode request; 0: dumps are ignored.
    std::uint8_t m_LastDumpCode = 0;

    // The selected device's layout: cell counts, cells per module, tilts.
    vexitra::SysInfo m_SysInfo{};

    // Cell count of each module, in module order.
    std::vector<unsigned> m_XModuleSizes;
    std::vector<unsigned> m_YModuleSizes;
    int m_XModuleSel = 0;  // 0 = Total, 1..10 = module number
    int m_YModuleSel = 0;

    // Receiver windows: first cell, number of cells, one past the last cell.
    int m_StartX = 0, m_XCount = 0, m_EndX = 0;
    int m_StartY = 0, m_YCount = 0, m_EndY = 0;

    int m_YMax = 100;  // y maximum of both charts (track-bar position)
    double m_FilterNum = 1.0;
    double m_FilterDen = 1.0;
    int m_BarState = 0;  // even: lines with markers, odd: bars

    ScopeCapture m_Capture1;
    ScopeCapture m_Capture2;

    std::string m_XAverageText;  // "%.2f" of the last X average
    std::string m_YAverageText;

    // Collected levels x 40, in window order, at most one per window cell.
    std::vector<int> m_CollectX;
    std::vector<int> m_CollectY;
    int m_bCollect = 0;       // collecting for the LED check
    int m_FileSaveIndex = 0;  // collecting for the automatic save: 1-based row, 0 = off

    int m_MinAdcOPer = 33;  // weak threshold in percent, modes 0..5
    int m_MinAdcTPer = 20;  // weak threshold in percent, tilt modes

    // Automatic file save.
    int m_bAutoSaveEnabled = 0;   // the program runs under its expert name
    int m_AutoSaveRemaining = 0;  // devices still to visit in this cycle
    int m_AutoSavePhase = 0;      // 0: send mode 5 next, 1: arm the collection next

    // Directory of the program file, ending in a path separator; the
    // settings file lives there.
    std::string m_ProgramDirectory;
};

// Both collections hold a level for every cell of their window.
inline bool collectionsComplete(const ScopeState& s) {
    return s.m_CollectX.size() >= static_cast<std::size_t>(s.m_XCount > 0 ? s.m_XCount : 0) &&
           s.m_CollectY.size() >= static_cast<std::size_t>(s.m_YCount > 0 ? s.m_YCount : 0);
}

// Percent threshold in force for the current mode.
inline int markPercent(const ScopeState& s) {
    return isTiltMode(s.m_ScopeMode) ? s.m_MinAdcTPer : s.m_MinAdcOPer;
}

}  // namespace scope
