/*
 * Answers the library's calls from a scripted set of frames and plays the script's events back
 * through window messages and callbacks. An entry point logs its call first, then reads or changes
 * the frame states under mutex_, and delivers messages only after releasing it, because a window's
 * handler may call straight back in. Timed work such as attachments, restarts, dumps, mouse and
 * touch events runs in TimedReplay objects, which are started and stopped under replayMutex_. The
 * two mutexes are never held together by one function here, and log takes both in turn, so it must
 * be called with neither held.
 */
#include "framesim/FrameSimulator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "devicelib/MessageIds.h"
#include "devicelib/TextConversions.h"
#include "framesim/DemoScript.h"
#include "framesim/DumpSignal.h"
#include "platform/WindowMessages.h"

namespace framesim {

namespace {

const char kTraceTag[] = "VexitraLib (simulated)";

using Clock = std::chrono::steady_clock;

// How often the dump thread looks for streams that are due: a dump leaves at
// most this late, and a stream with a shorter period gets one dump a tick.
constexpr std::uint32_t kDumpTickMs = 5;
// A dump the window's thread has not taken within this time is dropped. It
// must stay well below the time a stopping replay is waited for (300 ms), so
// that unloading the library from the window's thread never leaves the dump
// thread running in unmapped code.
constexpr unsigned kWorkerSendTimeoutMs = 100;
// The boot loader takes pieces of at most this many bytes.
constexpr int kMaxPieceBytes = 32;
// Far above any firmware image; keeps a wild byte count from exhausting memory.
constexpr int kMaxImageBytes = 16 * 1024 * 1024;

// An empty directory leaves the file name relative to the current directory. A separator is added
// only where none ends the directory, so "sim" and "sim/" both give "sim/x.bin" for "x.bin".
std::string pathIn(const std::string& directory, const std::string& file) {
    if (directory.empty()) return file;
    const char last = directory.back();
    return directory + (last == '/' || last == '\\' ? "" : "/") + file;
}

// An unset variable and an empty one look the same to callers. The null test is needed because a
// std::string must not be built from a null pointer.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Binary mode keeps the bytes as they are on disk, and text is assigned only on success. An empty
// file counts as read and gives an empty text: inserting nothing sets the fail bit of content, not
// of the input stream that is tested here.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return false;
    text = content.str();
    return true;
}

}  // namespace

// Each function object stands for a different promise about waiting, and the simulator picks by
// what the message carries. Counts and acknowledgements fit in wparam and can be posted, while a
// pointer to a record must be sent so that the memory is still there when the handler reads it.
// Any of them may be left empty in another setup; the simulator tests a function before it calls
// it.
MessageDelivery MessageDelivery::toWindows() {
    MessageDelivery d;
    d.post = [](void* window, unsigned message, std::uintptr_t wparam) {
        return platform::postWindowMessage(window, message, wparam);
    };
    d.send = [](void* window, unsigned message, std::uintptr_t wparam) {
        return platform::sendWindowMessage(window, message, wparam);
    };
    d.sendFromWorker = [](void* window, unsigned message, std::uintptr_t wparam) {
        return platform::sendWindowMessageWithin(window, message, wparam, kWorkerSendTimeoutMs);
    };
    d.notify = [](void* window, unsigned message, std::uintptr_t wparam) {
        return platform::notifyWindowMessage(window, message, wparam);
    };
    return d;
}

// Three outcomes are possible: no path gives the demo, an unreadable path gives a message and the
// demo, and a readable file gives whatever lines could be parsed. A file with errors therefore
// does not fall back to the demo, even if nothing usable is left in it.
SimulatorSetup setupFromEnvironment() {
    SimulatorSetup setup;
    const std::string scriptPath = environment("VEXITRA_SIM");
    std::string text;
    if (scriptPath.empty()) {
        setup.script = demoScript();
    } else if (!readFile(scriptPath, text)) {
        // A missing script is most likely a mistyped path; the demo keeps the
        // program usable and the line says why nothing scripted happens.
        std::fprintf(stderr, "%s: cannot read script \"%s\"; simulating the demo frame\n",
                     kTraceTag, scriptPath.c_str());
        std::fflush(stderr);
        setup.script = demoScript();
    } else {
        ParseResult parsed = parseScript(text);
        for (const std::string& error : parsed.errors)
            std::fprintf(stderr, "%s: %s: %s (line skipped)\n", kTraceTag, scriptPath.c_str(),
                         error.c_str());
        std::fflush(stderr);
        setup.script = std::move(parsed.script);
    }
    // One directory serves both the stored host configurations and the firmware images, so the
    // store path is derived from it here and the image paths later in firmwarePathOf.
    setup.homeDirectory = environment("VEXITRA_SIM_HOME");
    setup.storePath = HostConfigStore::pathInDirectory(setup.homeDirectory);
    setup.logPath = environment("VEXITRA_SIM_LOG");
    return setup;
}

FrameSimulator::FrameSimulator(SimulatorSetup setup)
    : script_(std::move(setup.script)),
      delivery_(std::move(setup.delivery)),
      log_(std::move(setup.logPath)),
      store_(std::move(setup.storePath)),
      homeDirectory_(std::move(setup.homeDirectory)) {
    // The loop reads script_, since setup.script has already been moved from. Each state keeps a
    // full copy of its spec as the values to return to, beside the live copies that calls change.
    // No frame is added or removed after this loop, so pointers into frames_ stay valid for the
    // simulator's life.
    for (const FrameSpec& spec : script_.frames) {
        FrameState state;
        state.spec = spec;
        state.attached = spec.attachedAtStart;
        state.deviceType = spec.deviceType;
        state.name = spec.name;
        state.version = spec.version;
        state.touchParam = spec.touchParam;
        frames_.push_back(std::move(state));
    }
}

// The replays' actions capture this and use the frames, the mutex and the delivery functions, so
// they are stopped before any member is destroyed. Holding replayMutex_ here cannot block an
// action, because the actions take only mutex_.
FrameSimulator::~FrameSimulator() {
    std::lock_guard<std::mutex> lock(replayMutex_);
    dumpTicker_.stop();
    for (auto& restart : restarts_) restart.second->stop();
    mouseReplay_.stop();
    tuioReplay_.stop();
    attachReplay_.stop();
    for (auto& replay : callTimedReplays_) replay->stop();
}

// ---- call log and the events timed from a call ----

namespace {

// Whether a call's log line is the awaited text or starts with it and a
// blank: "setDump" names every setDump call, "setDump 7 0" only that one.
bool callMatches(const std::string& line, const std::string& awaited) {
    return line.compare(0, awaited.size(), awaited) == 0 &&
           (line.size() == awaited.size() || line[awaited.size()] == ' ');
}

}  // namespace

// Writes the line, then starts the scripted attachments that were waiting for this call. Matching
// entries are taken off the list under the lock, so two threads making the same call cannot both
// start them. Their delays count from this call.
void FrameSimulator::log(const CallLine& line) {
    log_.write(line);
    std::vector<TimedAction> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (awaitingCall_.empty()) return;
        // The entries that keep waiting are moved to the front and the matching ones to the back,
        // both in script order, so the tail can be turned into actions and then cut off in one
        // piece.
        auto waiting = std::stable_partition(
            awaitingCall_.begin(), awaitingCall_.end(),
            [&](const AttachEventSpec& e) { return !callMatches(line.text(), e.afterCall); });
        for (auto it = waiting; it != awaitingCall_.end(); ++it) due.push_back(attachmentAction(*it));
        awaitingCall_.erase(waiting, awaitingCall_.end());
    }
    if (due.empty()) return;
    std::lock_guard<std::mutex> lock(replayMutex_);
    // Finished replays are dropped first so that the list does not grow with the number of calls.
    // A new replay is then made rather than an old one reused, because events of an earlier call
    // may still be counting down. They are held by pointer, so a growing vector does not move a
    // running replay.
    callTimedReplays_.erase(std::remove_if(callTimedReplays_.begin(), callTimedReplays_.end(),
                                           [](const std::unique_ptr<TimedReplay>& r) {
                                               return !r->running();
                                           }),
                            callTimedReplays_.end());
    callTimedReplays_.push_back(std::make_unique<TimedReplay>());
    callTimedReplays_.back()->start(std::move(due), 0);
}

// ---- lookup (mutex_ held) ----

FrameSimulator::FrameState* FrameSimulator::attachedByIndex(int index) {
    if (index < 0) return nullptr;
    for (FrameState& f : frames_)
        if (f.attached && index-- == 0) return &f;
    return nullptr;
}

FrameSimulator::FrameState* FrameSimulator::attachedByUsb(int usb) {
    for (FrameState& f : frames_)
        if (f.attached && f.spec.usbIndex == usb) return &f;
    return nullptr;
}

// Also finds frames that are off the bus, which is what re-attaching, restarting and storing a
// configuration need. If two frames share a usb number, the first one declared wins.
FrameSimulator::FrameState* FrameSimulator::declaredByUsb(int usb) {
    for (FrameState& f : frames_)
        if (f.spec.usbIndex == usb) return &f;
    return nullptr;
}

const FrameSimulator::FrameState* FrameSimulator::declaredByUsb(int usb) const {
    for (const FrameState& f : frames_)
        if (f.spec.usbIndex == usb) return &f;
    return nullptr;
}

int FrameSimulator::attachedCount() const {
    int n = 0;
    for (const FrameState& f : frames_) n += f.attached ? 1 : 0;
    return n;
}

// ---- enumeration ----

int FrameSimulator::registerVexitraUSBEvent(void* window) {
    log(CallLine("registerVexitraUSBEvent").pointer(window));
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // window_ is the latest registration and alone gets dumps, touch parameters and
        // acknowledgements. noticeWindows_ holds each registered window once and gets the later
        // device counts. A null window clears both, but the attachment events still run and change
        // the frames.
        window_ = window;
        if (window == nullptr)
            noticeWindows_.clear();
        else if (std::find(noticeWindows_.begin(), noticeWindows_.end(), window) == noticeWindows_.end())
            noticeWindows_.push_back(window);
        count = attachedCount();
    }
    if (window && delivery_.post)
        delivery_.post(window, vexitra::kMsgUsbConnect, static_cast<std::uintptr_t>(count));

    std::vector<TimedAction> actions;
    std::vector<AttachEventSpec> awaiting;
    for (const AttachEventSpec& e : script_.attachments) {
        if (e.afterCall.empty())
            actions.push_back(attachmentAction(e));
        else
            awaiting.push_back(e);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The whole waiting list is replaced, so entries that already fired after an earlier
        // registration wait for their call again.
        awaitingCall_ = std::move(awaiting);
    }
    std::lock_guard<std::mutex> lock(replayMutex_);
    attachReplay_.start(std::move(actions), 0);
    return 1;
}

TimedAction FrameSimulator::attachmentAction(const AttachEventSpec& e) {
    return {e.atMs, [this, e] { applyAttachment(e.usbIndex, e.attach, e.sent); }};
}

// The count is taken under the same lock as the change, so the notice carries the number that this
// change led to. An unknown usb number changes nothing but still produces a notice. An attached
// frame comes back with the type and name it left with, since becomeType is not called here.
void FrameSimulator::applyAttachment(int usb, bool attach, bool sent) {
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (FrameState* f = declaredByUsb(usb)) {
            if (attach)
                f->attached = true;
            else
                leaveBus(*f);
        }
        count = attachedCount();
    }
    postDeviceCount(count, sent);
}

void FrameSimulator::postDeviceCount(int count, bool sent) {
    std::vector<void*> windows;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The list is copied so that the delivery below runs without mutex_, and a handler or
        // another thread can register a window meanwhile without disturbing the loop.
        windows = noticeWindows_;
    }
    const auto wparam = static_cast<std::uintptr_t>(count);
    for (void* window : windows) {
        // A sent notice must arrive exactly once, however long the window's
        // thread is busy: a bounded send that times out is dropped when the
        // window has not taken it yet, and counted as failed when it has but
        // the handler is still running, so neither dropping nor sending
        // again is right. Such a notice goes without waiting instead.
        const MessageDelivery::Deliver& deliver = sent ? delivery_.notify : delivery_.post;
        if (deliver) deliver(window, vexitra::kMsgUsbConnect, wparam);
    }
}

// Requires mutex_. Leaving ends the frame's dump stream and an unfinished transfer to it, so after
// its return the program has to call setDump or firmWareUpdate again. A transfer to another frame
// is left alone.
void FrameSimulator::leaveBus(FrameState& f) {
    f.attached = false;
    f.dumpCode = 0;
    if (transfer_.active && transfer_.usb == f.spec.usbIndex) transfer_ = Transfer();
}

void FrameSimulator::postToWindow(unsigned message, std::uintptr_t wparam) {
    void* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window = window_;
    }
    if (window && delivery_.post) delivery_.post(window, message, wparam);
}

int FrameSimulator::getUSBConnectCount() {
    log(CallLine("getUSBConnectCount"));
    std::lock_guard<std::mutex> lock(mutex_);
    return attachedCount();
}

int FrameSimulator::fillDeviceInfo(int index, char* name, char* ver, int* type, int* usb,
                                   int* vid, int* pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    const FrameState* f = attachedByIndex(index);
    if (!f) return 0;
    // Set once a caller has asked for and received a usb number, and never cleared. From then on
    // getHostConfig reads its argument as a usb number instead of an enumeration index, so this
    // changes later answers for the whole process.
    if (usb) callerKnowsUsbNumbers_ = true;
    // Null outputs are skipped one by one. A non-null name or version buffer must have room for
    // kDeviceTextSize bytes, since the callers pass no size.
    if (name) vexitra::setFieldText(name, vexitra::kDeviceTextSize, f->name);
    if (ver) vexitra::setFieldText(ver, vexitra::kDeviceTextSize, f->version);
    if (type) *type = f->deviceType;
    if (usb) *usb = f->spec.usbIndex;
    if (vid) *vid = f->spec.vid;
    if (pid) *pid = f->spec.pid;
    return 1;
}

int FrameSimulator::getDeviceinfo(int index, char* Name, char* Ver, int* devicetype,
                                  int* usbindexNo) {
    log(CallLine("getDeviceinfo").integer(index));
    return fillDeviceInfo(index, Name, Ver, devicetype, usbindexNo, nullptr, nullptr);
}

int FrameSimulator::getDeviceinfo2(int index, char* Name, char* Ver, int* devicetype,
                                   int* usbindexNo, int* VID, int* PID) {
    log(CallLine("getDeviceinfo2").integer(index));
    return fillDeviceInfo(index, Name, Ver, devicetype, usbindexNo, VID, PID);
}

int FrameSimulator::getDeviceInfoST(int index, vexitra::DeviceInfoST* info) {
    log(CallLine("getDeviceInfoST").integer(index));
    std::lock_guard<std::mutex> lock(mutex_);
    const FrameState* f = attachedByIndex(index);
    if (!f || !info) return 0;
    std::memset(info, 0, sizeof *info);
    info->XCellCount = static_cast<std::int16_t>(f->spec.xCells);
    info->YCellCount = static_cast<std::int16_t>(f->spec.yCells);
    return 1;
}

int FrameSimulator::getSysInfo(int usbindexNo, vexitra::SysInfo* info) {
    log(CallLine("getSysInfo").integer(usbindexNo));
    std::lock_guard<std::mutex> lock(mutex_);
    const FrameState* f = attachedByUsb(usbindexNo);
    if (!f || !info || !f->spec.sysInfoAnswered) return 0;
    std::memset(info, 0, sizeof *info);
    info->X_CELL_SIZE = f->spec.xCells;
    info->Y_CELL_SIZE = f->spec.yCells;
    info->X_MODULE_CELL = f->spec.xModuleCells;
    info->Y_MODULE_CELL = f->spec.yModuleCells;
    // The tilt values are written as one block from X_TILT1 on, so this relies on the record's
    // tilt bytes following each other in the order of the spec's array.
    std::uint8_t* tilts = &info->X_TILT1;
    std::memcpy(tilts, f->spec.tilts, sizeof f->spec.tilts);
    return 1;
}

// ---- host configuration ----

int FrameSimulator::getHostConfig(int device, vexitra::HostConfig* config) {
    log(CallLine("getHostConfig").integer(device).bytes(config, sizeof(vexitra::HostConfig)));
    std::lock_guard<std::mutex> lock(mutex_);
    // The controller passes usbindexNo and the service the enumeration
    // index. Trying one kind and then the other would give the frame at
    // index 1 the record of a frame numbered 1.
    const FrameState* f =
        callerKnowsUsbNumbers_ ? attachedByUsb(device) : attachedByIndex(device);
    if (!f || !config) return 0;
    const std::optional<vexitra::HostConfig> record = hostConfigOf(*f);
    // An attached frame without any record gives 0 and a zeroed buffer, while an unknown frame
    // gives 0 and leaves the buffer as it was.
    if (!record) {
        std::memset(config, 0, sizeof *config);
        return 0;
    }
    *config = *record;
    return 1;
}

// Requires mutex_, which also guards store_. A record stored under the frame's own number wins
// over the script's, and the stored default is used only when neither exists. Erasing a stored
// record therefore brings the script's values back.
std::optional<vexitra::HostConfig> FrameSimulator::hostConfigOf(const FrameState& f) {
    std::optional<vexitra::HostConfig> record = store_.get(f.spec.usbIndex);
    if (!record) record = f.spec.host;
    if (!record) record = store_.get(HostConfigStore::kDefaultKey);
    return record;
}

// The port is looked up for each touch event, so a configuration stored during a replay takes
// effect at the next event. A frame without any record yields key 0 and still reports its touches,
// whereas a detached frame returns false and its event is skipped.
bool FrameSimulator::touchKeyOf(int usb, int& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const FrameState* f = attachedByUsb(usb);
    if (!f) return false;
    const std::optional<vexitra::HostConfig> record = hostConfigOf(*f);
    key = record ? record->TuioPort : 0;
    return true;
}

int FrameSimulator::setHostConfig(int device, vexitra::HostConfig* config) {
    log(CallLine("setHostConfig").integer(device).bytes(config, sizeof(vexitra::HostConfig)));
    std::lock_guard<std::mutex> lock(mutex_);
    // Here device is a usb number or the default key, whatever getHostConfig currently takes. The
    // frame only has to be declared, so a configuration can be stored while it is detached or
    // restarting. A null config removes the stored record.
    if (device != HostConfigStore::kDefaultKey && !declaredByUsb(device)) return 0;
    if (config)
        store_.set(device, *config);
    else
        store_.erase(device);
    return 1;
}

// ---- touch parameters ----

int FrameSimulator::getAllTouchParam(int usbindexNo) {
    log(CallLine("getAllTouchParam").integer(usbindexNo));
    vexitra::TouchParam copy;
    void* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const FrameState* f = attachedByUsb(usbindexNo);
        if (!f || f->spec.touchParamSilent) return 0;
        copy = f->touchParam;
        window = window_;
    }
    // The values travel only through the message, so without a window or a send function there is
    // nothing to answer with and the call returns 0. The lock is already released, since the
    // handler runs before send returns.
    if (!window || !delivery_.send) return 0;
    // Sent, not posted: the copy lives on this stack only until we return.
    delivery_.send(window, vexitra::kMsgTouchParam, reinterpret_cast<std::uintptr_t>(&copy));
    return 1;
}

int FrameSimulator::setAllTouchParam(int usbindexNo, vexitra::TouchParam* param) {
    log(CallLine("setAllTouchParam").integer(usbindexNo).bytes(param, sizeof(vexitra::TouchParam)));
    std::lock_guard<std::mutex> lock(mutex_);
    FrameState* f = attachedByUsb(usbindexNo);
    if (!f || !param) return 0;
    // Only the live values change. The spec keeps the scripted ones, which setDefaultfirmWareParam
    // copies back.
    f->touchParam = *param;
    return 1;
}

int FrameSimulator::getTouchParam(int usbindexNo, int what) {
    log(CallLine("getTouchParam").integer(usbindexNo).integer(what));
    return 0;
}

int FrameSimulator::allfirmWareParamSet(int usbindexNo) {
    log(CallLine("allfirmWareParamSet").integer(usbindexNo));
    std::lock_guard<std::mutex> lock(mutex_);
    FrameState* f = attachedByUsb(usbindexNo);
    if (!f) return 0;
    ++f->paramTakeOvers;
    return 1;
}

std::optional<vexitra::TouchParam> FrameSimulator::touchParamOf(int usbindexNo) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Looks among the declared frames, so the values can also be read while a frame is away during
    // a restart.
    const FrameState* f = declaredByUsb(usbindexNo);
    if (!f) return std::nullopt;
    return f->touchParam;
}

int FrameSimulator::paramTakeOversOf(int usbindexNo) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const FrameState* f = declaredByUsb(usbindexNo);
    return f ? f->paramTakeOvers : 0;
}

std::string FrameSimulator::firmwarePathOf(int usbindexNo) const {
    return pathIn(homeDirectory_, "firmware-" + std::to_string(usbindexNo) + ".bin");
}

// ---- dumps ----

int FrameSimulator::setDump(int usbindexNo, int code) {
    log(CallLine("setDump").integer(usbindexNo).integer(code));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        FrameState* f = attachedByUsb(usbindexNo);
        // Stopping returns 0 even for an unknown frame, while starting gives -1 for a missing
        // frame or a boot loader. The ticker keeps running after a stop and skips frames whose
        // code is 0.
        if (code == 0) {
            if (f) f->dumpCode = 0;
            return 0;
        }
        if (!f || f->deviceType == vexitra::kDeviceTypeBootLoader) return -1;
        if (f->dumpCode == 0) {
            // A new stream starts at once; a mode change keeps the rhythm and
            // the moving shadow where they are.
            f->dumpOrigin = Clock::now();
            f->nextDump = f->dumpOrigin;
        }
        f->dumpCode = code;
    }
    startDumpTicker();
    return 0;
}

void FrameSimulator::startDumpTicker() {
    std::lock_guard<std::mutex> lock(replayMutex_);
    // Testing and starting under one lock keeps two callers from starting the ticker twice. A
    // running one needs no change, because dumpTick looks at all frames and so picks up a new
    // stream by itself.
    if (dumpTicker_.running()) return;
    std::vector<TimedAction> tick;
    tick.push_back({0, [this] { dumpTick(); }});
    dumpTicker_.start(std::move(tick), kDumpTickMs);
}

// Builds the dumps that are due under mutex_, then sends them without it, so a slow window does
// not hold up calls from other threads. With no window it returns before touching the schedule.
void FrameSimulator::dumpTick() {
    void* window = nullptr;
    std::vector<const std::uint8_t*> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window = window_;
        if (!window) return;
        const auto now = Clock::now();
        for (FrameState& f : frames_) {
            if (!f.attached || f.dumpCode == 0 || now < f.nextDump) continue;
            const auto period = std::chrono::milliseconds(f.spec.dumpMs);
            // Keep the rhythm, but after a stall (a busy window) go on from
            // now instead of sending the missed dumps in a burst.
            f.nextDump += period;
            // With a period of 20 ms and a dump due at 100, a tick at 103 sets the next to 120. A
            // tick at 190 also gets 120 at first, which has passed, so the next dump is set to
            // 210.
            if (f.nextDump <= now) f.nextDump = now + period;
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - f.dumpOrigin).count();
            // Only a pointer is sent, and a receiver may still be reading the record after a
            // timed-out send. Taking the ring's slots in turn leaves that record untouched until
            // the ring has come round again.
            std::vector<std::uint8_t>& record = f.dumpRing[f.dumpSlot];
            f.dumpSlot = (f.dumpSlot + 1) % f.dumpRing.size();
            const DumpLayout layout{f.spec.xCells, f.spec.yCells, f.spec.xModuleCells,
                                    f.spec.yModuleCells};
            buildDump(record, layout, f.dumpCode, static_cast<std::uint32_t>(elapsed),
                      f.dumpSequence++, f.spec.fixedLevelsX, f.spec.fixedLevelsY);
            due.push_back(record.data());
        }
    }
    const MessageDelivery::Deliver& send =
        delivery_.sendFromWorker ? delivery_.sendFromWorker : delivery_.send;
    if (!send) return;
    for (const std::uint8_t* record : due)
        send(window, vexitra::kMsgDump, reinterpret_cast<std::uintptr_t>(record));
}

// ---- boot loader and firmware ----

void FrameSimulator::becomeType(FrameState& f, int deviceType) {
    f.deviceType = deviceType;
    if (deviceType == vexitra::kDeviceTypeBootLoader) {
        // A frame scripted as a boot loader keeps its scripted name.
        if (f.spec.deviceType != vexitra::kDeviceTypeBootLoader) {
            f.name = kBootLoaderName;
            f.version = kBootLoaderVersion;
        }
    } else {
        f.name = f.spec.name;
        f.version = f.spec.version;
    }
}

// Plays a restart as the program would see it on the bus: with bootMs 500 the frame leaves at 500
// ms and returns with the new type at 1000 ms, each with its own count notice. Both steps look the
// frame up again and do nothing if it is already in the state they would bring about. The caller
// must not hold mutex_.
void FrameSimulator::scheduleRestart(int usb, int deviceType, std::uint32_t bootMs) {
    std::vector<TimedAction> steps;
    steps.push_back({bootMs, [this, usb] {
                         int count = 0;
                         {
                             std::lock_guard<std::mutex> lock(mutex_);
                             FrameState* f = declaredByUsb(usb);
                             if (!f || !f->attached) return;
                             leaveBus(*f);
                             count = attachedCount();
                         }
                         postDeviceCount(count);
                     }});
    steps.push_back({2 * bootMs, [this, usb, deviceType] {
                         int count = 0;
                         {
                             std::lock_guard<std::mutex> lock(mutex_);
                             FrameState* f = declaredByUsb(usb);
                             if (!f || f->attached) return;
                             becomeType(*f, deviceType);
                             f->attached = true;
                             count = attachedCount();
                         }
                         postDeviceCount(count);
                     }});
    std::lock_guard<std::mutex> lock(replayMutex_);
    // There is one replay per usb number, so frames can restart independently of each other.
    std::unique_ptr<TimedReplay>& replay = restarts_[usb];
    if (!replay) replay = std::make_unique<TimedReplay>();
    replay->start(std::move(steps), 0);
}

int FrameSimulator::setBootMode(int usbindexNo) {
    log(CallLine("setBootMode").integer(usbindexNo));
    std::uint32_t bootMs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const FrameState* f = attachedByUsb(usbindexNo);
        // A frame already in its boot loader is not restarted. The return value is 0 either way,
        // so the program learns of the change only from the count notices.
        if (!f || f->deviceType == vexitra::kDeviceTypeBootLoader) return 0;
        bootMs = f->spec.bootMs;
    }
    scheduleRestart(usbindexNo, vexitra::kDeviceTypeBootLoader, bootMs);
    return 0;
}

int FrameSimulator::setDefaultfirmWareParam(int usbindexNo) {
    log(CallLine("setDefaultfirmWareParam").integer(usbindexNo));
    std::uint32_t bootMs = 0;
    int deviceType = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        FrameState* f = attachedByUsb(usbindexNo);
        if (!f) return 0;
        // The defaults apply at once and the restart follows. The current type is passed on, so a
        // boot loader comes back as a boot loader.
        f->touchParam = f->spec.touchParam;
        bootMs = f->spec.bootMs;
        deviceType = f->deviceType;
    }
    // The frame restarts to take its defaults over.
    scheduleRestart(usbindexNo, deviceType, bootMs);
    return 0;
}

// Requires mutex_. A negative acksLeft means no limit and is left unchanged. With a limit of 3,
// the answer to firmWareUpdate uses one and the first two pieces the others, after which the
// transfer goes on without acknowledgements.
bool FrameSimulator::takeAcknowledgement() {
    if (transfer_.acksLeft == 0) return false;
    if (transfer_.acksLeft > 0) --transfer_.acksLeft;
    return true;
}

int FrameSimulator::firmWareUpdate(int usbindexNo, int byteCount) {
    log(CallLine("firmWareUpdate").integer(usbindexNo).integer(byteCount));
    bool acknowledge = false;
    bool complete = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const FrameState* f = attachedByUsb(usbindexNo);
        if (!f || byteCount < 0 || byteCount > kMaxImageBytes) return 0;
        // A frame with this vendor and product pair takes an image without entering its boot
        // loader first; both numbers must match.
        const bool direct =
            f->spec.vid == vexitra::kDirectUpgradeVid && f->spec.pid == vexitra::kDirectUpgradePid;
        if (f->deviceType != vexitra::kDeviceTypeBootLoader && !direct) return 0;
        // Starting over discards whatever an earlier unfinished transfer had collected, for
        // whichever frame it was. There is one transfer at a time for the whole simulator.
        transfer_ = Transfer();
        transfer_.active = true;
        transfer_.usb = usbindexNo;
        transfer_.expected = static_cast<std::size_t>(byteCount);
        transfer_.image.reserve(transfer_.expected);
        transfer_.acksLeft = f->spec.ackLimit;
        acknowledge = takeAcknowledgement();
        // An empty image gets no pieces that could complete it, so it is finished here and leaves
        // an empty file. Clearing active makes later pieces be ignored.
        complete = byteCount == 0;
        if (complete) transfer_.active = false;
    }
    if (acknowledge) postToWindow(vexitra::kMsgFirmwareAck, 0);
    if (complete) finishTransfer(usbindexNo, {});
    return 0;
}

int FrameSimulator::writeRawData(int zero, unsigned char* data, int byteCount) {
    // The boot loader takes at most 32 bytes a call; a wild count must not
    // make the log read far past the caller's buffer.
    constexpr int kMaxLoggedBytes = 4096;
    const int logged = byteCount < 0 ? 0 : byteCount > kMaxLoggedBytes ? kMaxLoggedBytes : byteCount;
    log(CallLine("writeRawData").integer(zero).bytes(data, static_cast<std::size_t>(logged))
            .integer(byteCount));

    bool acknowledge = false;
    bool complete = false;
    int usb = 0;
    std::vector<std::uint8_t> image;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A piece the boot loader cannot take is not acknowledged: the
        // transfer stalls, as it would on the device.
        if (!transfer_.active || !data || byteCount <= 0 || byteCount > kMaxPieceBytes) return 0;
        const std::size_t room = transfer_.expected - transfer_.image.size();
        // Bytes beyond the announced size are dropped, so a padded last piece does no harm: with
        // 100 bytes expected and 96 received, a piece of 32 adds only 4.
        const std::size_t taken = std::min(room, static_cast<std::size_t>(byteCount));
        transfer_.image.insert(transfer_.image.end(), data, data + taken);
        acknowledge = takeAcknowledgement();
        if (transfer_.image.size() == transfer_.expected) {
            complete = true;
            usb = transfer_.usb;
            // The image is moved out and the transfer reset under the lock, after size and usb
            // number were read, so a further piece finds no active transfer and the image cannot
            // be finished twice.
            image = std::move(transfer_.image);
            transfer_ = Transfer();
        }
    }
    // The acknowledgement of the last piece goes out before the frame
    // restarts, so the program sees its transfer complete first.
    if (acknowledge) postToWindow(vexitra::kMsgFirmwareAck, 0);
    if (complete) finishTransfer(usb, image);
    return 0;
}

// Replaces the frame's earlier image file, then schedules the restart into normal operation. A
// file that cannot be written is only reported; the upgrade goes on as if stored. It takes mutex_
// and replayMutex_ itself, so callers must hold neither.
void FrameSimulator::finishTransfer(int usb, const std::vector<std::uint8_t>& image) {
    const std::string path = firmwarePathOf(usb);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(image.data()),
                       static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "%s: cannot store the firmware image of usb %d in \"%s\"\n",
                     kTraceTag, usb, path.c_str());
        std::fflush(stderr);
    }
    out.close();

    std::uint32_t bootMs = 0;
    int normalType = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        FrameState* f = declaredByUsb(usb);
        if (!f) return;
        // The new version goes into the spec rather than the live state, so the program sees it
        // only once the frame has restarted.
        if (!f->spec.upgradedVersion.empty()) f->spec.version = f->spec.upgradedVersion;
        bootMs = f->spec.bootMs;
        normalType = f->spec.deviceType == vexitra::kDeviceTypeBootLoader ? 0 : f->spec.deviceType;
        // A frame scripted as a boot loader runs its firmware from now on.
        if (f->spec.deviceType == vexitra::kDeviceTypeBootLoader) f->spec.deviceType = normalType;
    }
    scheduleRestart(usb, normalType, bootMs);
}

// ---- callbacks ----

int FrameSimulator::setVexitraMouseCB(VexitraMouseCallback callback) {
    log(CallLine("setVexitraMouseCB").pointer(reinterpret_cast<const void*>(callback)));
    std::vector<TimedAction> actions;
    // A null callback leaves the action list empty, and the replay is started with nothing to
    // deliver. Callback and event are captured by value, so an action does not depend on this
    // call's variables.
    if (callback) {
        for (const MouseEventSpec& e : script_.mice)
            actions.push_back({e.atMs, [callback, e] { callback(e.type, e.x, e.y); }});
    }
    std::lock_guard<std::mutex> lock(replayMutex_);
    mouseReplay_.start(std::move(actions), script_.loopMs);
    return 1;
}

int FrameSimulator::setVexitraTuioCB(VexitraTuioCallback callback) {
    log(CallLine("setVexitraTuioCB").pointer(reinterpret_cast<const void*>(callback)));
    std::vector<TimedAction> actions;
    if (callback) {
        for (const TouchEventSpec& e : script_.touches)
            actions.push_back({e.atMs, [this, callback, e] {
                                   int key = e.port;
                                   // An event naming a frame takes its key from that frame's
                                   // current configuration, and one with a negative usbIndex uses
                                   // its own port. touchKeyOf has released mutex_ by the time the
                                   // callback runs, so the program may call the library from
                                   // inside it.
                                   if (e.usbIndex >= 0 && !touchKeyOf(e.usbIndex, key)) return;
                                   callback(key, e.touchId, e.eventType, e.x, e.y, e.beginFrame,
                                            e.commitFrame);
                               }});
    }
    std::lock_guard<std::mutex> lock(replayMutex_);
    tuioReplay_.start(std::move(actions), script_.loopMs);
    return 1;
}

int FrameSimulator::unusedEntry(const char* name) {
    // The call is still logged, so a script can time an attachment from it like from any other
    // call.
    log(CallLine(name));
    return 0;
}

}  // namespace framesim
