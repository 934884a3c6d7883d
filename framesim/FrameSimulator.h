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
//   - getHostConfig(device, record) takes device as the caller numbers its
//     frames: a process that has been handed usbindexNo values (a
//     getDeviceinfo or getDeviceinfo2 that filled one) passes usbindexNo, as
//     the controller does; one that has not can only pass the enumeration
//     index, as the service does. A number is never taken for the other kind,
//     so usb=N in a script always means the frame declared with usb=N. It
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
//   - registerVexitraUSBEvent(window) posts 0x503 with the attached count to
//     that window and schedules the script's attach/detach events relative
//     to this call, or, for an event with a call to wait for (after=), to
//     the first such call from then on; each posts 0x503 with the new count
//     to every window registered so far, as does a frame that leaves or
//     rejoins the bus. An event scripted with sent=1 sends its 0x503 from
//     the library's thread instead, without waiting for the window
//     (MessageDelivery::notify): the window's thread takes it once, wherever
//     it lets sent messages in. The other messages go to the window
//     registered last.
//     A null window forgets them all.
//   - The host configuration store is shared with other processes that
//     load the library (see HostConfigStore.h).
//   - setVexitraTuioCB / setVexitraMouseCB replay the script's timed touch and
//     mouse events on a thread of their own (looping when the script says
//     so; attach and detach events play once per registration); a null
//     callback stops the replay and is never called. A frame's touch (usb=)
//     goes out under its current TuioPort, and not at all while it is
//     detached.
//   - setAllTouchParam stores the block; allfirmWareParamSet counts a take-over.
//   - getSysInfo fills the frame's layout (cells, cells per module, tilts);
//     a frame scripted with sysinfo=0 fails it (0).
//   - setDump(usb, code) with a nonzero code starts (or switches) the frame's
//     dump stream: every dumpms (50 ms by default) a library thread sends
//     window message 0x504 with a pointer to one dump (see DumpSignal.h) that
//     stays valid until the handler returns. Code 0 stops the frame's stream.
//     Returns 0 when done (also for a stop of a frame that does not stream,
//     which the scope's clean-up call setDump(0, 0) relies on), -1 for a
//     start on an unknown or detached frame or a boot loader. A frame that
//     leaves the bus stops streaming. 0x505 is never sent.
//   - setBootMode(usb): after bootms the frame leaves the bus (0x503), after
//     bootms more it comes back as its boot loader (devicetype 2, name
//     kBootLoaderName, 0x503). setDefaultfirmWareParam(usb) restores the
//     frame's block as the script gave it and restarts the frame the same way
//     in its current mode.
//   - firmWareUpdate(usb, n) starts a transfer of n bytes (0 .. 16 MiB) to a
//     boot loader, or to a frame with the direct-upgrade ids, and posts 0x506;
//     each writeRawData(0, data, 1..32) adds the piece and posts the next
//     0x506 (a frame scripted with ack=N posts only the first N of a
//     transfer). When all n bytes are in, the frame stores them as
//     "firmware-<usb>.bin" in the home directory and restarts in normal mode
//     (devicetype 0 for a frame scripted as a boot loader), reporting
//     newver when the script gives one. Calls outside a transfer change
//     nothing. These four report nothing to the caller: they return 0.
//   - getTouchParam and the never-called entry points are logged and
//     return 0.
//
// All methods are thread-safe. No lock is held while a message is delivered,
// so a window handler may call back into the library. A library thread never
// waits long on the window's thread (see MessageDelivery::sendFromWorker), so
// it can always be stopped while that thread unloads the library.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
    // Used by the library's own threads: like send, but gives up when the
    // window's thread does not take the message within a short time, so that
    // such a thread can always be stopped while the window's thread is busy
    // unloading the library. Empty: send is used.
    Deliver sendFromWorker;
    // A sent message that does not wait for its handler: the window's
    // thread takes it wherever it lets sent messages in (a modal pause
    // too). For notices that carry only a count. Empty: not delivered.
    Deliver notify;

    // platform::postWindowMessage, sendWindowMessage, sendWindowMessageWithin
    // and notifyWindowMessage.
    static MessageDelivery toWindows();
};

struct SimulatorSetup {
    SimScript script;
    std::string storePath = "Vexitra.ini";
    std::string homeDirectory;  // where firmware images go; empty: the current directory
    std::string logPath;  // empty: no call log
    MessageDelivery delivery = MessageDelivery::toWindows();
};

// The setup the environment asks for: the script named by VEXITRA_SIM (the
// demo without it, and also when the file cannot be read), the store in the
// directory VEXITRA_SIM_HOME (else the current directory), the call log
// VEXITRA_SIM_LOG. Firmware images go to VEXITRA_SIM_HOME too. Unreadable scripts and bad script lines are reported on
// standard error, one line each.
SimulatorSetup setupFromEnvironment();

// The name a frame reports while it runs its boot loader.
constexpr char kBootLoaderName[] = "Vexitra Touch Bootloader UTB";
constexpr char kBootLoaderVersion[] = "UTB 1.0";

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
    // The path a frame's received firmware image is stored at.
    std::string firmwarePathOf(int usbindexNo) const;

private:
    // Everything the library knows about one frame. Later modes (dumps, boot
    // loader, firmware transfer) keep their state here too.
    struct FrameState {
        FrameSpec spec;
        bool attached = true;
        int deviceType = 0;
        std::string name;
        std::string version;
        vexitra::TouchParam touchParam;
        int paramTakeOvers = 0;

        // The dump stream. Dumps are built into a ring of buffers that live
        // as long as the library, so that a handler that is still reading one
        // when a bounded send gave up never reads freed memory.
        int dumpCode = 0;  // 0: not streaming
        std::uint32_t dumpSequence = 0;
        std::chrono::steady_clock::time_point dumpOrigin;
        std::chrono::steady_clock::time_point nextDump;
        std::array<std::vector<std::uint8_t>, 8> dumpRing;
        std::size_t dumpSlot = 0;
    };

    // The one firmware transfer the library runs at a time.
    struct Transfer {
        bool active = false;
        int usb = 0;
        std::size_t expected = 0;
        std::vector<std::uint8_t> image;
        int acksLeft = -1;  // -1: unlimited
    };

    // All with mutex_ held.
    FrameState* attachedByIndex(int index);
    FrameState* attachedByUsb(int usb);
    FrameState* declaredByUsb(int usb);
    const FrameState* declaredByUsb(int usb) const;
    int attachedCount() const;

    void applyAttachment(int usb, bool attach, bool sent);
    // The replay action of a scripted attach or detach.
    TimedAction attachmentAction(const AttachEventSpec& e);
    // mutex_ held: the frame is gone from the bus, its stream and transfer end.
    void leaveBus(FrameState& f);
    // mutex_ held: whether the next acknowledgement of the transfer goes out.
    bool takeAcknowledgement();
    // mutex_ held: the frame's identity once it runs the given device type.
    static void becomeType(FrameState& f, int deviceType);
    // No lock held: after bootMs the frame leaves the bus, after bootMs more
    // it comes back running deviceType; 0x503 each time.
    void scheduleRestart(int usb, int deviceType, std::uint32_t bootMs);
    void finishTransfer(int usb, const std::vector<std::uint8_t>& image);
    void startDumpTicker();
    void dumpTick();
    void postToWindow(unsigned message, std::uintptr_t wparam);
    // 0x503 with the attached count to every registered window; sent=true
    // delivers it as a sent message that does not wait (MessageDelivery::
    // notify) instead of posting it.
    void postDeviceCount(int count, bool sent = false);
    // mutex_ held: the record getHostConfig answers for the frame, if any.
    std::optional<vexitra::HostConfig> hostConfigOf(const FrameState& f);
    // Replay thread: the key a frame's touch goes out under; false while
    // the frame is detached.
    bool touchKeyOf(int usb, int& key);
    int fillDeviceInfo(int index, char* name, char* ver, int* type, int* usb, int* vid, int* pid);
    // Writes the call's log line, then starts the events that waited for
    // this call.
    void log(const CallLine& line);

    const SimScript script_;
    const MessageDelivery delivery_;
    CallLog log_;

    mutable std::mutex mutex_;
    std::vector<FrameState> frames_;
    HostConfigStore store_;
    const std::string homeDirectory_;
    void* window_ = nullptr;
    std::vector<void*> noticeWindows_;
    // The caller has been handed usbindexNo values, so the device numbers
    // it passes to getHostConfig are usbindexNo, not enumeration indices.
    bool callerKnowsUsbNumbers_ = false;
    Transfer transfer_;
    // Attach and detach events armed by the last registration that wait for
    // a call; each leaves the list when its call comes.
    std::vector<AttachEventSpec> awaitingCall_;

    // Replays run actions that use the members above, so they come last and
    // are stopped first on destruction. replayMutex_ serialises their start
    // and stop; it is never taken by an action.
    std::mutex replayMutex_;
    TimedReplay attachReplay_;
    TimedReplay tuioReplay_;
    TimedReplay mouseReplay_;
    TimedReplay dumpTicker_;
    std::map<int, std::unique_ptr<TimedReplay>> restarts_;  // by usbindexNo
    std::vector<std::unique_ptr<TimedReplay>> callTimedReplays_;  // one per call that came
};

}  // namespace framesim
