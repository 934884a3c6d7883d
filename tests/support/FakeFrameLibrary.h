#pragma once
// A device library made of test functions: frames with their records, every
// call recorded with its arguments, and the answer to getAllTouchParam
// delivered at once as message 0x502 to a registered dialog, as the real
// library's window message would arrive during the selection's pause.
//
// The entry points are plain C functions, so they reach the fake through one
// active instance: construct one FakeFrameLibrary per test (not thread-safe,
// and only one may live at a time).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/DeviceLibrary.h"
#include "devicelib/DeviceRecords.h"
#include "devicelib/EntryPoints.h"

namespace platform {
class Dialog;
}

namespace testsupport {

struct FakeFrame {
    std::string name = "Vexitra IR Frame";
    std::string version = "1.00";
    int devicetype = 1;
    int usbindexNo = 0;
    vexitra::HostConfig config{};
    vexitra::TouchParam param{};
    bool answersTouchParam = true;  // false: getAllTouchParam goes unanswered
    int vid = 0x1FF7, pid = 0x0013;  // getDeviceinfo2's VID and PID
    int sysInfoResult = 1;
    vexitra::SysInfo sysInfo{};  // what a successful getSysInfo fills in
    // getDeviceInfoST by enumeration index: result and the cell counts.
    int deviceInfoSTResult = 1;
    int xCells = 0, yCells = 0;
};

struct LibraryCall {
    std::string name;
    std::vector<std::intptr_t> args;  // integer arguments; pointers as 0/1 (null or not)
};

struct SentTouchParam {
    int usbindexNo;
    vexitra::TouchParam param;
};

struct StoredHostConfig {
    int device;
    std::optional<vexitra::HostConfig> config;  // empty: a delete (null record)
};

// A filled block as the library delivers it: marker set, identity
// calibration, full touch area.
vexitra::TouchParam validTouchParam();
// A host configuration with plausible values for one display.
vexitra::HostConfig sampleHostConfig(int displayNo);

class FakeFrameLibrary {
public:
    FakeFrameLibrary();
    ~FakeFrameLibrary();
    FakeFrameLibrary(const FakeFrameLibrary&) = delete;
    FakeFrameLibrary& operator=(const FakeFrameLibrary&) = delete;

    FakeFrame& addFrame(FakeFrame frame);
    FakeFrame* frame(int usbindexNo);
    std::vector<FakeFrame>& frames() { return frames_; }

    // Where 0x502 answers go; null to deliver nothing.
    void setReceiver(platform::Dialog* dialog) { receiver_ = dialog; }

    vexitra::EntryPoints entryPoints() const;
    std::unique_ptr<vexitra::DeviceLibrary> makeLibrary() const;

    const std::vector<LibraryCall>& calls() const { return calls_; }
    std::vector<LibraryCall> callsOf(const std::string& name) const;
    // Names of all calls in order.
    std::vector<std::string> callNames() const;
    void clearCalls();
    const std::vector<SentTouchParam>& sentTouchParams() const { return sent_; }
    const std::vector<StoredHostConfig>& storedHostConfigs() const { return stored_; }
    void* registeredWindow() const { return registeredWindow_; }
    // Every byte writeRawData received, in order (firmware transfers).
    const std::vector<std::uint8_t>& rawData() const { return rawData_; }
    // What setDump answers (0: the stream stopped or started).
    int setDumpResult = 0;

    static FakeFrameLibrary& active();

private:
    friend struct FakeEntries;
    std::vector<FakeFrame> frames_;
    platform::Dialog* receiver_ = nullptr;
    std::vector<LibraryCall> calls_;
    std::vector<SentTouchParam> sent_;
    std::vector<StoredHostConfig> stored_;
    void* registeredWindow_ = nullptr;
    std::vector<std::uint8_t> rawData_;
};

}  // namespace testsupport
