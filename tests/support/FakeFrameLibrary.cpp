/*
 * Stands in for the device library by filling its entry point table with static functions that
 * work on one in-memory object. Each such function records its name and arguments first, then
 * answers from the frames the test added or stores what was sent. The functions find their data
 * through a single active object, which must therefore exist whenever one of them is called. A
 * touch parameter request is answered by a message to the receiver, not through its return value.
 * Tests add frames, obtain a library from makeLibrary(), run the code and then read the recorded
 * calls.
 */
#include "tests/support/FakeFrameLibrary.h"

#include <cstring>
#include <stdexcept>

#include "devicelib/MessageIds.h"
#include "devicelib/TextConversions.h"
#include "platform/Dialog.h"

namespace testsupport {

namespace {
// The entry points are plain function pointers with no object argument, so this pointer is how
// they reach the fake.
FakeFrameLibrary* activeLibrary = nullptr;

// Reduces a pointer to 1 or 0, so recorded arguments can be compared with fixed numbers although
// addresses change from run to run.
std::intptr_t flag(const void* p) { return p != nullptr ? 1 : 0; }
}  // namespace

// Builds a block that carries the valid marker, starting from all zeros, so the first two
// TouchArea entries stay 0 while the other two are set to the device maximum.
vexitra::TouchParam validTouchParam() {
    vexitra::TouchParam p{};
    p.ValidMarker = vexitra::kTouchParamValidMarker;
    const std::int32_t identity[7] = {1, 0, 0, 0, 1, 0, 1};
    // Copies seven 32-bit integers, 28 bytes, so Calibration must be at least that large.
    std::memcpy(p.Calibration, identity, sizeof identity);
    p.TouchArea[2] = vexitra::kDeviceUnitMax;
    p.TouchArea[3] = vexitra::kDeviceUnitMax;
    return p;
}

vexitra::HostConfig sampleHostConfig(int displayNo) {
    vexitra::HostConfig c{};
    c.DisplayNo = static_cast<std::int8_t>(displayNo);
    c.TuioMode = 1;
    c.MouseEmulation = 1;
    c.Rotation = 1;
    c.ResolutionX = 1920;
    c.ResolutionY = 1080;
    // Places the displays side by side: display 1 starts at 0, display 2 at 1920, display 3 at
    // 3840. The value fits the 16-bit field up to display 18, where it is 32640.
    c.OriginX = static_cast<std::int16_t>(1920 * (displayNo - 1));
    c.OriginY = 0;
    c.TuioPort = 3333;
    vexitra::setFieldText(c.TuioAddress, sizeof c.TuioAddress, "127.0.0.1");
    const float identity[6] = {1, 0, 0, 0, 1, 0};
    std::memcpy(c.DisplayCalibration, identity, sizeof identity);
    // Makes the port text differ per display; display 2 gets "Port_#0002".
    vexitra::setFieldText(c.UsbPort, sizeof c.UsbPort, "Port_#000" + std::to_string(displayNo));
    return c;
}

// Holds the functions behind the entry point table. Two kinds of number occur: the device info
// calls take a position in the frame list, while calls that look up a frame through frame() match
// its usbindexNo.
struct FakeEntries {
    static FakeFrameLibrary& lib() { return FakeFrameLibrary::active(); }
    static void record(const char* name, std::vector<std::intptr_t> args) {
        // Recording comes before argument checks in the callers, so calls that fail are listed
        // too.
        lib().calls_.push_back(LibraryCall{name, std::move(args)});
    }

    static int registerVexitraUSBEvent(void* window) {
        record("registerVexitraUSBEvent", {flag(window)});
        // Kept so that a test can see which window the program registered; no message is posted to
        // it.
        lib().registeredWindow_ = window;
        return 1;
    }
    static int getUSBConnectCount() {
        record("getUSBConnectCount", {});
        return static_cast<int>(lib().frames_.size());
    }
    static int getDeviceinfo(int index, char* name, char* ver, int* devicetype, int* usbindexNo) {
        record("getDeviceinfo", {index});
        auto& frames = lib().frames_;
        // An index outside the list gives 0 and leaves the output arguments as they were, though
        // the call has been recorded.
        if (index < 0 || index >= static_cast<int>(frames.size())) return 0;
        const FakeFrame& f = frames[static_cast<std::size_t>(index)];
        // The caller's name and version buffers must each hold kDeviceTextSize bytes, as that size
        // is passed on without knowing the real one.
        vexitra::setFieldText(name, vexitra::kDeviceTextSize, f.name);
        vexitra::setFieldText(ver, vexitra::kDeviceTextSize, f.version);
        *devicetype = f.devicetype;
        *usbindexNo = f.usbindexNo;
        return 1;
    }
    static int getDeviceinfo2(int index, char* name, char* ver, int* devicetype, int* usbindexNo,
                              int* vid, int* pid) {
        record("getDeviceinfo2", {index});
        auto& frames = lib().frames_;
        // Follows the same index rule as getDeviceinfo() and differs only in also returning vid
        // and pid.
        if (index < 0 || index >= static_cast<int>(frames.size())) return 0;
        const FakeFrame& f = frames[static_cast<std::size_t>(index)];
        vexitra::setFieldText(name, vexitra::kDeviceTextSize, f.name);
        vexitra::setFieldText(ver, vexitra::kDeviceTextSize, f.version);
        *devicetype = f.devicetype;
        *usbindexNo = f.usbindexNo;
        *vid = f.vid;
        *pid = f.pid;
        return 1;
    }
    static int setBootMode(int usbindexNo) {
        // Only records the request; the frame's data does not change and the call succeeds for an
        // unknown index too.
        record("setBootMode", {usbindexNo});
        return 1;
    }
    static int setDefaultfirmWareParam(int usbindexNo) {
        record("setDefaultfirmWareParam", {usbindexNo});
        return 1;
    }
    static int firmWareUpdate(int usbindexNo, int byteCount) {
        record("firmWareUpdate", {usbindexNo, byteCount});
        return 1;
    }
    // Acknowledgements (0x506) are the test's to deliver, one at a time.
    static int writeRawData(int zero, unsigned char* data, int byteCount) {
        record("writeRawData", {zero, flag(data), byteCount});
        // Bytes from successive calls are joined in order, so a test can compare the whole
        // transfer with its source regardless of block size. A null pointer or a count of zero or
        // less adds nothing.
        if (data != nullptr && byteCount > 0)
            lib().rawData_.insert(lib().rawData_.end(), data, data + byteCount);
        return 1;
    }
    static int getHostConfig(int device, vexitra::HostConfig* config) {
        record("getHostConfig", {device, flag(config)});
        FakeFrame* f = lib().frame(device);
        if (f == nullptr || config == nullptr) return 0;
        *config = f->config;
        return 1;
    }
    static int setHostConfig(int device, vexitra::HostConfig* config) {
        record("setHostConfig", {device, flag(config)});
        // A null config is stored as an empty optional, so a test can tell it from a config with
        // content. The frame's own config is left alone, so getHostConfig() keeps returning what
        // the test gave it.
        StoredHostConfig s{device, std::nullopt};
        if (config != nullptr) s.config = *config;
        lib().stored_.push_back(s);
        return 1;
    }
    static int getAllTouchParam(int usbindexNo) {
        record("getAllTouchParam", {usbindexNo});
        FakeFrame* f = lib().frame(usbindexNo);
        // Returns 1 even when no answer will come, because the frame is unknown, set to stay
        // silent or there is no receiver. The caller can notice this only by the missing message.
        if (f == nullptr || !f->answersTouchParam || lib().receiver_ == nullptr) return 1;
        // The library's block lives only while the message is handled.
        vexitra::TouchParam block = f->param;
        // Delivered synchronously, before getAllTouchParam() returns, so the receiver is called
        // from within the request and must be ready by then. It has to copy the block to keep it.
        lib().receiver_->OnLibraryMessage(vexitra::kMsgTouchParam,
                                          reinterpret_cast<std::uintptr_t>(&block));
        return 1;
    }
    static int setAllTouchParam(int usbindexNo, vexitra::TouchParam* param) {
        record("setAllTouchParam", {usbindexNo, flag(param)});
        // Stores a copy, so the caller may change or free its block afterwards. The frame's param
        // is not updated.
        if (param != nullptr) lib().sent_.push_back(SentTouchParam{usbindexNo, *param});
        return 1;
    }
    static int getTouchParam(int usbindexNo, int what) {
        record("getTouchParam", {usbindexNo, what});
        return 1;
    }
    static int allfirmWareParamSet(int usbindexNo) {
        record("allfirmWareParamSet", {usbindexNo});
        return 1;
    }
    static int getSysInfo(int usbindexNo, vexitra::SysInfo* info) {
        record("getSysInfo", {usbindexNo, flag(info)});
        FakeFrame* f = lib().frame(usbindexNo);
        if (f == nullptr || info == nullptr) return 0;
        // The frame's configured result is returned as it is; with 0 the caller's structure is
        // left unwritten, which lets a test play a failed read.
        if (f->sysInfoResult != 0) *info = f->sysInfo;
        return f->sysInfoResult;
    }
    static int getDeviceInfoST(int index, vexitra::DeviceInfoST* info) {
        record("getDeviceInfoST", {index, flag(info)});
        auto& frames = lib().frames_;
        if (index < 0 || index >= static_cast<int>(frames.size()) || info == nullptr) return 0;
        const FakeFrame& f = frames[static_cast<std::size_t>(index)];
        // Plays a device that does not answer this query: the caller's structure is not touched,
        // unlike the successful path, which zeroes it first.
        if (f.deviceInfoSTResult == 0) return 0;
        *info = vexitra::DeviceInfoST{};
        info->XCellCount = static_cast<std::int16_t>(f.xCells);
        info->YCellCount = static_cast<std::int16_t>(f.yCells);
        return f.deviceInfoSTResult;
    }
    static int setDump(int usbindexNo, int code) {
        record("setDump", {usbindexNo, code});
        // The result is set by the test on the fake itself, not per frame.
        return lib().setDumpResult;
    }
};

FakeFrameLibrary::FakeFrameLibrary() {
    // A second object would take over the calls meant for the first. Throwing before the
    // assignment leaves the first one active.
    if (activeLibrary != nullptr) throw std::logic_error("one FakeFrameLibrary at a time");
    activeLibrary = this;
}

// Frees the slot, so the next test can create its own fake.
FakeFrameLibrary::~FakeFrameLibrary() { activeLibrary = nullptr; }

// Throws instead of returning null, so an entry point called without a live fake fails at once
// with a clear error.
FakeFrameLibrary& FakeFrameLibrary::active() {
    if (activeLibrary == nullptr) throw std::logic_error("no FakeFrameLibrary");
    return *activeLibrary;
}

// The order of adding decides the index used by getDeviceinfo() and its relatives: the first frame
// is 0, whatever its usbindexNo.
FakeFrame& FakeFrameLibrary::addFrame(FakeFrame frame) {
    frames_.push_back(std::move(frame));
    return frames_.back();
}

// Returns the first match if two frames share a usbindexNo, and null if there is none.
FakeFrame* FakeFrameLibrary::frame(int usbindexNo) {
    for (auto& f : frames_)
        if (f.usbindexNo == usbindexNo) return &f;
    return nullptr;
}

// The table holds no reference to this object; its functions look up the active one on each call.
vexitra::EntryPoints FakeFrameLibrary::entryPoints() const {
    vexitra::EntryPoints e;
    e.registerVexitraUSBEvent = &FakeEntries::registerVexitraUSBEvent;
    e.getUSBConnectCount = &FakeEntries::getUSBConnectCount;
    e.getDeviceinfo = &FakeEntries::getDeviceinfo;
    e.getHostConfig = &FakeEntries::getHostConfig;
    e.setHostConfig = &FakeEntries::setHostConfig;
    e.getAllTouchParam = &FakeEntries::getAllTouchParam;
    e.setAllTouchParam = &FakeEntries::setAllTouchParam;
    e.getTouchParam = &FakeEntries::getTouchParam;
    e.allfirmWareParamSet = &FakeEntries::allfirmWareParamSet;
    e.getSysInfo = &FakeEntries::getSysInfo;
    e.getDeviceinfo2 = &FakeEntries::getDeviceinfo2;
    e.setBootMode = &FakeEntries::setBootMode;
    e.setDefaultfirmWareParam = &FakeEntries::setDefaultfirmWareParam;
    e.firmWareUpdate = &FakeEntries::firmWareUpdate;
    e.writeRawData = &FakeEntries::writeRawData;
    e.getDeviceInfoST = &FakeEntries::getDeviceInfoST;
    e.setDump = &FakeEntries::setDump;
    return e;
}

// The library gets only function pointers, so this object must stay alive while it is used. Calls
// after its destruction throw, or reach a newer fake if one is active.
std::unique_ptr<vexitra::DeviceLibrary> FakeFrameLibrary::makeLibrary() const {
    return std::make_unique<vexitra::DeviceLibrary>(entryPoints());
}

std::vector<LibraryCall> FakeFrameLibrary::callsOf(const std::string& name) const {
    std::vector<LibraryCall> out;
    for (const auto& c : calls_)
        if (c.name == name) out.push_back(c);
    return out;
}

std::vector<std::string> FakeFrameLibrary::callNames() const {
    std::vector<std::string> out;
    for (const auto& c : calls_) out.push_back(c.name);
    return out;
}

// Forgets the recorded calls and data but keeps the frames and the registered window, so a test
// can drop the start-up traffic and check only the step that follows.
void FakeFrameLibrary::clearCalls() {
    calls_.clear();
    rawData_.clear();
    sent_.clear();
    stored_.clear();
}

}  // namespace testsupport
