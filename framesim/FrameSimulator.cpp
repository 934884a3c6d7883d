#include "framesim/FrameSimulator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "devicelib/MessageIds.h"
#include "devicelib/TextConversions.h"
#include "framesim/DemoScript.h"
#include "platform/WindowMessages.h"

namespace framesim {

namespace {

const char kTraceTag[] = "VexitraLib (simulated)";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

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

MessageDelivery MessageDelivery::toWindows() {
    MessageDelivery d;
    d.post = [](void* window, unsigned message, std::uintptr_t wparam) {
        return platform::postWindowMessage(window, message, wparam);
    };
    d.send = [](void* window, unsigned message, std::uintptr_t wparam) {
        return platform::sendWindowMessage(window, message, wparam);
    };
    return d;
}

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
    setup.storePath = HostConfigStore::pathInDirectory(environment("VEXITRA_SIM_HOME"));
    setup.logPath = environment("VEXITRA_SIM_LOG");
    return setup;
}

FrameSimulator::FrameSimulator(SimulatorSetup setup)
    : script_(std::move(setup.script)),
      delivery_(std::move(setup.delivery)),
      log_(std::move(setup.logPath)),
      store_(std::move(setup.storePath)) {
    for (const FrameSpec& spec : script_.frames) {
        FrameState state;
        state.spec = spec;
        state.attached = spec.attachedAtStart;
        state.touchParam = spec.touchParam;
        frames_.push_back(state);
    }
}

FrameSimulator::~FrameSimulator() {
    std::lock_guard<std::mutex> lock(replayMutex_);
    mouseReplay_.stop();
    tuioReplay_.stop();
    attachReplay_.stop();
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
        window_ = window;
        count = attachedCount();
    }
    if (window && delivery_.post)
        delivery_.post(window, vexitra::kMsgUsbConnect, static_cast<std::uintptr_t>(count));

    std::vector<TimedAction> actions;
    for (const AttachEventSpec& e : script_.attachments) {
        actions.push_back({e.atMs, [this, e] { applyAttachment(e.usbIndex, e.attach); }});
    }
    std::lock_guard<std::mutex> lock(replayMutex_);
    attachReplay_.start(std::move(actions), 0);
    return 1;
}

void FrameSimulator::applyAttachment(int usb, bool attach) {
    void* window = nullptr;
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (FrameState* f = declaredByUsb(usb)) f->attached = attach;
        window = window_;
        count = attachedCount();
    }
    if (window && delivery_.post)
        delivery_.post(window, vexitra::kMsgUsbConnect, static_cast<std::uintptr_t>(count));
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
    if (name) vexitra::setFieldText(name, vexitra::kDeviceTextSize, f->spec.name);
    if (ver) vexitra::setFieldText(ver, vexitra::kDeviceTextSize, f->spec.version);
    if (type) *type = f->spec.deviceType;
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
    if (!f || !info) return 0;
    std::memset(info, 0, sizeof *info);
    info->X_CELL_SIZE = f->spec.xCells;
    info->Y_CELL_SIZE = f->spec.yCells;
    info->X_MODULE_CELL = f->spec.xModuleCells;
    info->Y_MODULE_CELL = f->spec.yModuleCells;
    std::uint8_t* tilts = &info->X_TILT1;
    std::memcpy(tilts, f->spec.tilts, sizeof f->spec.tilts);
    return 1;
}

// ---- host configuration ----

int FrameSimulator::getHostConfig(int device, vexitra::HostConfig* config) {
    log(CallLine("getHostConfig").integer(device).bytes(config, sizeof(vexitra::HostConfig)));
    std::lock_guard<std::mutex> lock(mutex_);
    // The controller passes usbindexNo and the service the enumeration
    // index; a number that names a frame wins.
    const FrameState* f = attachedByUsb(device);
    if (!f) f = attachedByIndex(device);
    if (!f || !config) return 0;
    std::optional<vexitra::HostConfig> record = store_.get(f->spec.usbIndex);
    if (!record) record = f->spec.host;
    if (!record) record = store_.get(HostConfigStore::kDefaultKey);
    if (!record) {
        std::memset(config, 0, sizeof *config);
        return 0;
    }
    *config = *record;
    return 1;
}

int FrameSimulator::setHostConfig(int device, vexitra::HostConfig* config) {
    log(CallLine("setHostConfig").integer(device).bytes(config, sizeof(vexitra::HostConfig)));
    std::lock_guard<std::mutex> lock(mutex_);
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
    const FrameState* f = declaredByUsb(usbindexNo);
    if (!f) return std::nullopt;
    return f->touchParam;
}

int FrameSimulator::paramTakeOversOf(int usbindexNo) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const FrameState* f = declaredByUsb(usbindexNo);
    return f ? f->paramTakeOvers : 0;
}

// ---- dumps, boot loader and firmware: not simulated yet ----

int FrameSimulator::setBootMode(int usbindexNo) {
    log(CallLine("setBootMode").integer(usbindexNo));
    return 0;
}

int FrameSimulator::setDefaultfirmWareParam(int usbindexNo) {
    log(CallLine("setDefaultfirmWareParam").integer(usbindexNo));
    return 0;
}

int FrameSimulator::setDump(int usbindexNo, int code) {
    log(CallLine("setDump").integer(usbindexNo).integer(code));
    return 0;
}

int FrameSimulator::firmWareUpdate(int usbindexNo, int byteCount) {
    log(CallLine("firmWareUpdate").integer(usbindexNo).integer(byteCount));
    return 0;
}

int FrameSimulator::writeRawData(int zero, unsigned char* data, int byteCount) {
    // The boot loader takes at most 32 bytes a call; a wild count must not
    // make the log read far past the caller's buffer.
    constexpr int kMaxLoggedBytes = 4096;
    const int logged = byteCount < 0 ? 0 : byteCount > kMaxLoggedBytes ? kMaxLoggedBytes : byteCount;
    log(CallLine("writeRawData").integer(zero).bytes(data, static_cast<std::size_t>(logged))
            .integer(byteCount));
    return 0;
}

// ---- callbacks ----

int FrameSimulator::setVexitraMouseCB(VexitraMouseCallback callback) {
    log(CallLine("setVexitraMouseCB").pointer(reinterpret_cast<const void*>(callback)));
    std::vector<TimedAction> actions;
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
            actions.push_back({e.atMs, [callback, e] {
                                   callback(e.port, e.touchId, e.eventType, e.x, e.y,
                                            e.beginFrame, e.commitFrame);
                               }});
    }
    std::lock_guard<std::mutex> lock(replayMutex_);
    tuioReplay_.start(std::move(actions), script_.loopMs);
    return 1;
}

int FrameSimulator::unusedEntry(const char* name) {
    log(CallLine(name));
    return 0;
}

}  // namespace framesim
