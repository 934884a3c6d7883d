#pragma once
// The simulated frame library behind the exported entry points: the frames of
// a script, their records, the persistent host configuration store, window
// notifications and the replayed touch and mouse callbacks.
//
// Every entry point is a method of the same name that first writes its call
// log line (see CallLog.h), then answers as the library does:
//
//   - Enumeration (getUSBConnectCount, getDeviceinfo, getDeviceinfo2,
//     getDeviceInfoST) runs over the attached frames in script order.
//     Per-device calls take a frame's usbindexNo.
//   - getHostConfig(device, record) takes device as a usbindexNo when an
//     attached frame has that number, otherwise as an enumeration index. It
//     fills the record from, in this order: the frame's stored record, the
//     script's host record, the stored default; with none of them it fills
//     zeros and returns 0. Unknown device or null record: returns 0 and
//     leaves the record alone. Filled: returns 1.
//   - setHostConfig(usb, record) stores the frame's record (any declared
//     frame, attached or not; unknown usb: returns 0); usb -1 stores the
//     default; a null record deletes the stored record (or the default).
//   - getAllTouchParam(usb) delivers window message 0x502 with a pointer to a
//     copy of the frame's block to the registered window through the send
//     path, on the caller's thread, before it returns (1). Nothing is sent
//     (0) for an unknown or detached frame, a silent frame or no window.
//   - registerVexitraUSBEvent(window) posts 0x503 with the attached count and
//     schedules the script's attach/detach events relative to this call;
//     each posts 0x503 with the new count.
//   - setVexitraTuioCB / setVexitraMouseCB replay the script's timed events on
//     a thread of their own (looping when the script says so); a null
//     callback stops the replay and is never called.
//   - setAllTouchParam stores the block; allfirmWareParamSet counts a take-over.
//   - getTouchParam, setDump, setBootMode, setDefaultfirmWareParam,
//     firmWareUpdate, writeRawData and the never-called entry points are
//     logged and return 0.
//
// All methods are thread-safe. No lock is held while a message is delivered,
// so a window handler may call back into the library.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/EntryPoints.h"
#include "framesim/CallLog.h"
#include "framesim/HostConfigStore.h"
#include "framesim/SimScript.h"
#include "framesim/TimedReplay.h"

namespace framesim {

// How notifications reach a window. Tests replace it to capture messages.
struct MessageDelivery {
    using Deliver = std::function<bool(void* window, unsigned message, std::uintptr_t wparam)>;
    Deliver post;  // queued; wparam must not point at anything short-lived
    Deliver send;  // returns after the handler ran; wparam may point at a local

    // platform::postWindowMessage and platform::sendWindowMessage.
    static MessageDelivery toWindows();
};

struct SimulatorSetup {
    SimScript script;
    std::string storePath = "Vexitra.ini";
    std::string logPath;  // empty: no call log
    MessageDelivery delivery = MessageDelivery::toWindows();
};

// The setup the environment asks for: the script named by VEXITRA_SIM (the
// demo without it, and also when the file cannot be read), the store in the
// directory VEXITRA_SIM_HOME (else the current directory), the call log
// VEXITRA_SIM_LOG. Unreadable scripts and bad script lines are reported on
// standard error, one line each.
SimulatorSetup setupFromEnvironment();

class FrameSimulator {
public:
    explicit FrameSimulator(SimulatorSetup setup);
    ~FrameSimulator();
    FrameSimulator(const FrameSimulator&) = delete;
    FrameSimulator& operator=(const FrameSimulator&) = delete;

    int registerVexitraUSBEvent(void* window);
    int getUSBConnectCount();
    int getDeviceinfo(int index, char* Name, char* Ver, int* devicetype, int* usbindexNo);
    int getDeviceinfo2(int index, char* Name, char* Ver, int* devicetype, int* usbindexNo,
                       int* VID, int* PID);
    int getDeviceInfoST(int index, vexitra::DeviceInfoST* info);
    int getSysInfo(int usbindexNo, vexitra::SysInfo* info);
    int getHostConfig(int device, vexitra::HostConfig* config);
    int setHostConfig(int device, vexitra::HostConfig* config);
    int getAllTouchParam(int usbindexNo);
    int setAllTouchParam(int usbindexNo, vexitra::TouchParam* param);
    int getTouchParam(int usbindexNo, int what);
    int allfirmWareParamSet(int usbindexNo);
    int setBootMode(int usbindexNo);
    int setDefaultfirmWareParam(int usbindexNo);
    int setDump(int usbindexNo, int code);
    int firmWareUpdate(int usbindexNo, int byteCount);
    int writeRawData(int zero, unsigned char* data, int byteCount);
    int setVexitraMouseCB(VexitraMouseCallback callback);
    int setVexitraTuioCB(VexitraTuioCallback callback);
    // The entry points no program calls: logged by name, answer 0.
    int unusedEntry(const char* name);

    // For tests: the frame's current block and how often it was taken over.
    std::optional<vexitra::TouchParam> touchParamOf(int usbindexNo) const;
    int paramTakeOversOf(int usbindexNo) const;

private:
    // Everything the library knows about one frame. Later modes (dumps, boot
    // loader, firmware transfer) keep their state here too.
    struct FrameState {
        FrameSpec spec;
        bool attached = true;
        vexitra::TouchParam touchParam;
        int paramTakeOvers = 0;
    };

    // All with mutex_ held.
    FrameState* attachedByIndex(int index);
    FrameState* attachedByUsb(int usb);
    FrameState* declaredByUsb(int usb);
    const FrameState* declaredByUsb(int usb) const;
    int attachedCount() const;

    void applyAttachment(int usb, bool attach);
    int fillDeviceInfo(int index, char* name, char* ver, int* type, int* usb, int* vid, int* pid);
    void log(const CallLine& line) { log_.write(line); }

    const SimScript script_;
    const MessageDelivery delivery_;
    CallLog log_;

    mutable std::mutex mutex_;
    std::vector<FrameState> frames_;
    HostConfigStore store_;
    void* window_ = nullptr;

    // Replays run actions that use the members above, so they come last and
    // are stopped first on destruction. replayMutex_ serialises their start
    // and stop; it is never taken by an action.
    std::mutex replayMutex_;
    TimedReplay attachReplay_;
    TimedReplay tuioReplay_;
    TimedReplay mouseReplay_;
};

}  // namespace framesim
