// The simulator's script reader with any text, then the simulated library
// built from what it read, answering the record calls for every frame: names,
// versions and records of any length or content must reach the caller's
// fixed buffers without overrunning them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "devicelib/DeviceRecords.h"
#include "framesim/FrameSimulator.h"
#include "framesim/SimScript.h"
#include "fuzz/support/FuzzCheck.h"

using fuzzcheck::require;

namespace {

// The process id in the name keeps fuzzing processes that run side by side from sharing one store
// file.
std::string scratchStore() {
    return "/tmp/simscript_fuzz_" + std::to_string(getpid()) + ".ini";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzcheck::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    framesim::ParseResult parsed = framesim::parseScript(text);
    for (const std::string& error : parsed.errors)
        require(error.compare(0, 5, "line ") == 0, "errors name their line");
    const auto& touches = parsed.script.touches;
    // Starting at 1 lets empty and single-entry lists pass, and equal times are allowed: 5, 5, 9
    // holds, 5, 9, 8 fails at the last pair.
    for (std::size_t i = 1; i < touches.size(); ++i)
        require(touches[i - 1].atMs <= touches[i].atMs, "touches in time order");
    const auto& mice = parsed.script.mice;
    for (std::size_t i = 1; i < mice.size(); ++i)
        require(mice[i - 1].atMs <= mice[i].atMs, "mouse events in time order");

    static const std::string store = scratchStore();
    // The path stays the same for the whole process, so a file left by an earlier run is removed
    // first; otherwise the outcome could depend on more than this input.
    std::remove(store.c_str());
    framesim::SimulatorSetup setup;
    setup.script = std::move(parsed.script);
    setup.storePath = store;
    setup.homeDirectory = "/tmp";
    auto ignore = [](void*, unsigned, std::uintptr_t) { return true; };
    setup.delivery = framesim::MessageDelivery{ignore, ignore, ignore};
    // Counted before the setup is moved into the simulator, after which its script can no longer
    // be relied on.
    const std::size_t frames = setup.script.frames.size();
    framesim::FrameSimulator sim(std::move(setup));

    const int count = sim.getUSBConnectCount();
    require(count >= 0 && static_cast<std::size_t>(count) <= frames, "attached count");
    // Goes one past either end on purpose: with two frames attached the indexes are -1, 0, 1 and
    // 2, so the calls also meet indexes that name no frame.
    for (int index = -1; index <= count; ++index) {
        char name[vexitra::kDeviceTextSize];
        char version[vexitra::kDeviceTextSize];
        int type = 0, usb = 0, vid = 0, pid = 0;
        sim.getDeviceinfo(index, name, version, &type, &usb);
        sim.getDeviceinfo2(index, name, version, &type, &usb, &vid, &pid);
        vexitra::DeviceInfoST st;
        sim.getDeviceInfoST(index, &st);
        vexitra::SysInfo info;
        sim.getSysInfo(usb, &info);
        vexitra::HostConfig config;
        // Written back only after a read that returned 1, so that setHostConfig gets a record the
        // library has filled.
        if (sim.getHostConfig(usb, &config) == 1) sim.setHostConfig(usb, &config);
        sim.getHostConfig(index, &config);
        sim.getAllTouchParam(usb);
        sim.getTouchParam(usb, 1);
    }
    std::remove(store.c_str());
    return 0;
}
