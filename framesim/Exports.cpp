// The library's exported entry points: plain C functions that forward to the
// one simulator of this process. No exception may cross into the calling
// program, so every call is guarded and answers 0 when something throws.

#include <exception>
#include <type_traits>

#include "devicelib/EntryPoints.h"
#include "framesim/ExportMacro.h"
#include "framesim/FrameSimulator.h"

namespace {

// Made at the first call rather than at load, so that no thread starts and no
// file is read while the loader holds its lock.
framesim::FrameSimulator& simulator() {
    static framesim::FrameSimulator instance(framesim::setupFromEnvironment());
    return instance;
}

// Our code throws only standard exceptions; anything else (the unwinding of
// a cancelled or exiting thread) must pass through.
template <typename Call>
int guarded(Call call) {
    try {
        return call();
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

using vexitra::DeviceInfoST;
using vexitra::HostConfig;
using vexitra::SysInfo;
using vexitra::TouchParam;

extern "C" {

VEXITRA_SIM_EXPORT int registerVexitraUSBEvent(void* window) {
    return guarded([&] { return simulator().registerVexitraUSBEvent(window); });
}
VEXITRA_SIM_EXPORT int getUSBConnectCount(void) {
    return guarded([&] { return simulator().getUSBConnectCount(); });
}
VEXITRA_SIM_EXPORT int getDeviceinfo(int index, char* Name, char* Ver, int* devicetype,
                                     int* usbindexNo) {
    return guarded(
        [&] { return simulator().getDeviceinfo(index, Name, Ver, devicetype, usbindexNo); });
}
VEXITRA_SIM_EXPORT int getDeviceinfo2(int index, char* Name, char* Ver, int* devicetype,
                                      int* usbindexNo, int* VID, int* PID) {
    return guarded([&] {
        return simulator().getDeviceinfo2(index, Name, Ver, devicetype, usbindexNo, VID, PID);
    });
}
VEXITRA_SIM_EXPORT int getDeviceInfoST(int index, DeviceInfoST* info) {
    return guarded([&] { return simulator().getDeviceInfoST(index, info); });
}
VEXITRA_SIM_EXPORT int getSysInfo(int usbindexNo, SysInfo* info) {
    return guarded([&] { return simulator().getSysInfo(usbindexNo, info); });
}
VEXITRA_SIM_EXPORT int getHostConfig(int device, HostConfig* config) {
    return guarded([&] { return simulator().getHostConfig(device, config); });
}
VEXITRA_SIM_EXPORT int setHostConfig(int device, HostConfig* config) {
    return guarded([&] { return simulator().setHostConfig(device, config); });
}
VEXITRA_SIM_EXPORT int getAllTouchParam(int usbindexNo) {
    return guarded([&] { return simulator().getAllTouchParam(usbindexNo); });
}
VEXITRA_SIM_EXPORT int setAllTouchParam(int usbindexNo, TouchParam* param) {
    return guarded([&] { return simulator().setAllTouchParam(usbindexNo, param); });
}
VEXITRA_SIM_EXPORT int getTouchParam(int usbindexNo, int what) {
    return guarded([&] { return simulator().getTouchParam(usbindexNo, what); });
}
VEXITRA_SIM_EXPORT int allfirmWareParamSet(int usbindexNo) {
    return guarded([&] { return simulator().allfirmWareParamSet(usbindexNo); });
}
VEXITRA_SIM_EXPORT int setBootMode(int usbindexNo) {
    return guarded([&] { return simulator().setBootMode(usbindexNo); });
}
VEXITRA_SIM_EXPORT int setDefaultfirmWareParam(int usbindexNo) {
    return guarded([&] { return simulator().setDefaultfirmWareParam(usbindexNo); });
}
VEXITRA_SIM_EXPORT int setDump(int usbindexNo, int code) {
    return guarded([&] { return simulator().setDump(usbindexNo, code); });
}
VEXITRA_SIM_EXPORT int firmWareUpdate(int usbindexNo, int byteCount) {
    return guarded([&] { return simulator().firmWareUpdate(usbindexNo, byteCount); });
}
VEXITRA_SIM_EXPORT int writeRawData(int zero, unsigned char* data, int byteCount) {
    return guarded([&] { return simulator().writeRawData(zero, data, byteCount); });
}
VEXITRA_SIM_EXPORT int setVexitraMouseCB(VexitraMouseCallback callback) {
    return guarded([&] { return simulator().setVexitraMouseCB(callback); });
}
VEXITRA_SIM_EXPORT int setVexitraTuioCB(VexitraTuioCallback callback) {
    return guarded([&] { return simulator().setVexitraTuioCB(callback); });
}

// Bound by the programs for completeness and never called.
#define VEXITRA_SIM_UNUSED_ENTRY(name) \
    VEXITRA_SIM_EXPORT int name(void) { return guarded([] { return simulator().unusedEntry(#name); }); }

VEXITRA_SIM_UNUSED_ENTRY(getDLLVersion)
VEXITRA_SIM_UNUSED_ENTRY(allfirmWareParamRequest)
VEXITRA_SIM_UNUSED_ENTRY(firmWareWriteParam)
VEXITRA_SIM_UNUSED_ENTRY(setfirmWareParam)
VEXITRA_SIM_UNUSED_ENTRY(resetDevice)
VEXITRA_SIM_UNUSED_ENTRY(setTouchParam)
VEXITRA_SIM_UNUSED_ENTRY(setVexitraMode)
VEXITRA_SIM_UNUSED_ENTRY(getUSBConnectCountMode)
VEXITRA_SIM_UNUSED_ENTRY(setVexitraMultiCB)
VEXITRA_SIM_UNUSED_ENTRY(libTest)
VEXITRA_SIM_UNUSED_ENTRY(setDataReadTargetDisplayID)
VEXITRA_SIM_UNUSED_ENTRY(getUsbIndex)
VEXITRA_SIM_UNUSED_ENTRY(getDisplayID)
VEXITRA_SIM_UNUSED_ENTRY(isDllStart)
VEXITRA_SIM_UNUSED_ENTRY(VexitraInit)
VEXITRA_SIM_UNUSED_ENTRY(getPortConf)
VEXITRA_SIM_UNUSED_ENTRY(setPortConf)
VEXITRA_SIM_UNUSED_ENTRY(getMouseOption)
VEXITRA_SIM_UNUSED_ENTRY(setMouseOption)
VEXITRA_SIM_UNUSED_ENTRY(readiniConf)
VEXITRA_SIM_UNUSED_ENTRY(allreadiniConf)
VEXITRA_SIM_UNUSED_ENTRY(getSysState)
VEXITRA_SIM_UNUSED_ENTRY(getDump)

#undef VEXITRA_SIM_UNUSED_ENTRY

}  // extern "C"

// Every entry point the programs look up exists here with exactly the
// signature they call it through; a missing or mistyped one fails the build.
#define VEXITRA_SIM_CHECK_ENTRY(name, type)                        \
    static_assert(std::is_same<decltype(&name), type>::value,      \
                  #name " does not match its entry-point type");
VEXITRA_ENTRY_POINTS(VEXITRA_SIM_CHECK_ENTRY)
#undef VEXITRA_SIM_CHECK_ENTRY
