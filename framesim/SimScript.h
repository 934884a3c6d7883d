#pragma once
// The script that drives the simulated frame library: which frames exist,
// their records, and the touch, mouse and attach events the library replays.
//
// Text format, one directive per line, "#" starts a comment (outside quotes),
// fields are key=value and a value may be double-quoted (\" and \\ escape
// inside quotes):
//
//   frame  name=".." ver=.. type=0 usb=7 vid=0x1FF7 pid=0x0013 xcells=150
//          ycells=90 xmodule=16 ymodule=16 [xtilt1..ytilt4=..] [attached=0]
//          [dumpms=50] [sysinfo=0] [bootms=300] [ack=0|N] [newver=..]
//   host   [usb=7] display=1 tuio=1 mouse=1 rotation=0 resx=1920 resy=1080
//          originx=0 originy=0 port=3333 address=127.0.0.1 [usbport=".."]
//          [calibration="a,b,c,d,e,f"]
//   param  [usb=7] hex=<170 hex digits> | silent=1
//   touch  at=ms [port=3333 | usb=7] id=1 type=2 x=0.5 y=0.5 [begin=1] [commit=1]
//   mouse  at=ms type=2 x=960 y=540
//   loop   ms=4000
//   attach at=ms usb=7 [after="setDump 7 0"] [sent=1]
//   detach at=ms usb=7 [after=..] [sent=1]
//   levels [usb=7] [x=10,0,10,3] [y=1,1]
//
// host, param and levels apply to the frame with the given usb (or, without
// usb, the frame declared last); that frame must be declared on an earlier
// line. frame keys beyond the records: dumpms the period of its dumps (1 ..
// 60000 ms); sysinfo=0 makes getSysInfo fail; bootms the time it takes to
// leave the bus and again to come back (0 .. 60000 ms); ack=0 withholds every
// firmware acknowledgement, ack=N sends only the first N of each transfer;
// newver the version it reports after a firmware transfer. levels fixes the
// level bytes of the first cells of each axis in every dump (0 .. 255, at
// most the axis's cell count); the other cells keep the simulated signal. A
// later levels line for the same frame replaces both axes.
// A touch with usb is that frame's: it is reported under the frame's current
// TuioPort (its stored host record, else the script's, else the default) and
// only while the frame is attached; with port (default 3333), under that key.
// loop replays the touch and mouse events every ms; attach and detach
// events play once per registration of a window, loop or not.
// An attach or detach with after is timed from the first call, after the
// window registered, whose call log line is that text or starts with it and
// a blank ("setDump" or "setDump 7 0"), instead of from the registration.
// With sent=1 its 0x503 is sent from the library's thread rather than
// posted, so that it also reaches a window that lets only sent messages in
// (a dialog in a pause).
// A bad line (unknown directive or key, missing or malformed value, unknown
// frame) is reported with its line number and skipped; parsing never fails.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/DeviceRecords.h"

namespace framesim {

struct FrameSpec {
    std::string name = "Vexitra/Frame";
    std::string version = "1.00";
    int deviceType = 0;
    int usbIndex = 0;
    int vid = 0x1FF7;
    int pid = 0x0013;
    std::uint16_t xCells = 150;
    std::uint16_t yCells = 90;
    std::uint16_t xModuleCells = 16;
    std::uint16_t yModuleCells = 16;
    std::uint8_t tilts[8] = {};  // X_TILT1, Y_TILT1, ... Y_TILT4, as in SysInfo
    bool attachedAtStart = true;
    std::optional<vexitra::HostConfig> host;  // the script's record, if any
    vexitra::TouchParam touchParam;           // defaultTouchParam() unless given
    bool touchParamSilent = false;            // never answers getAllTouchParam
    std::uint32_t dumpMs = 50;                // period of the dump stream
    bool sysInfoAnswered = true;              // false: getSysInfo fails
    std::uint32_t bootMs = 300;               // leaving the bus, and coming back
    int ackLimit = -1;                        // acknowledgements per transfer; -1: all
    std::string upgradedVersion;              // version after a transfer; empty: unchanged
    std::vector<std::uint8_t> fixedLevelsX;   // level bytes of the first X cells
    std::vector<std::uint8_t> fixedLevelsY;
};

struct TouchEventSpec {
    std::uint32_t atMs = 0;
    int port = 3333;
    int usbIndex = -1;  // >= 0: the frame's touch, keyed by its current TuioPort
    int touchId = 0;
    int eventType = 0;
    float x = 0;
    float y = 0;
    int beginFrame = 1;
    int commitFrame = 1;
};

struct MouseEventSpec {
    std::uint32_t atMs = 0;
    int type = 0;
    int x = 0;
    int y = 0;
};

struct AttachEventSpec {
    std::uint32_t atMs = 0;
    int usbIndex = 0;
    bool attach = true;  // false: detach
    std::string afterCall;  // empty: timed from the registration
    bool sent = false;      // the notice is sent instead of posted
};

struct SimScript {
    std::vector<FrameSpec> frames;         // in enumeration order
    std::vector<TouchEventSpec> touches;   // sorted by atMs (stable)
    std::vector<MouseEventSpec> mice;      // sorted by atMs (stable)
    std::vector<AttachEventSpec> attachments;  // sorted by atMs (stable)
    std::uint32_t loopMs = 0;              // 0: touch and mouse events play once
};

struct ParseResult {
    SimScript script;
    // One text per bad line: "line N: reason".
    std::vector<std::string> errors;
};

ParseResult parseScript(const std::string& text);

// The block a frame answers with when the script gives none: the valid marker,
// the custom variables the controller knows, identity calibration and the
// full touch area.
vexitra::TouchParam defaultTouchParam();

// A host record with identity display calibration and everything else zero.
vexitra::HostConfig blankHostConfig();

}  // namespace framesim
