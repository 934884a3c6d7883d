#pragma once
// Window messages the frame library sends to a registered window.

namespace vexitra {

constexpr unsigned kMsgTouchParam = 0x502;     // wparam: const TouchParam*, valid during the handler
constexpr unsigned kMsgUsbConnect = 0x503;     // wparam: number of attached devices
constexpr unsigned kMsgDump = 0x504;           // wparam: const DumpRecord*
constexpr unsigned kMsgUnused505 = 0x505;      // carries nothing
constexpr unsigned kMsgFirmwareAck = 0x506;    // the boot loader took the previous step

}  // namespace vexitra
