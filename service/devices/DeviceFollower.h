#pragma once
// Keeps the service's endpoint table in step with the frames while it runs:
// a DeviceWatcher that reads the library again every two seconds and after
// its device notices (0x503), which arrive at a notice window of their own
// registered with registerVexitraUSBEvent. Each changed reading goes to the
// service's main loop (TouchService::offerDevices).
//
// Start it once the service's publishers run. Lives as long as the service.

#include <functional>
#include <memory>

#include "devicelib/DeviceLibrary.h"
#include "platform/DeviceNoticeWindow.h"
#include "service/TouchService.h"
#include "service/devices/DeviceWatcher.h"

namespace vexitra {

// The library's window messages that tell of devices coming or going; the
// others (touch parameters, dumps, firmware steps) change no reading.
bool isDeviceNotice(unsigned message);

class DeviceFollower {
public:
    // afterEachReading, when given, runs on the watcher's thread after every
    // reading, changed or not: what may be tried again then without holding
    // up the touch path (a WebSocket listener that could not bind).
    DeviceFollower(DeviceLibrary& library, TouchService& service,
                   RereadSchedule::Timing timing = {}, std::function<void()> afterEachReading = {});
    ~DeviceFollower();
    DeviceFollower(const DeviceFollower&) = delete;
    DeviceFollower& operator=(const DeviceFollower&) = delete;

    // Without a notice window (it could not be made) the periodic readings
    // still follow every change, only later.
    bool hearsNotices() const { return notices_ != nullptr; }

private:
    DeviceLibrary& library_;
    DeviceWatcher watcher_;
    std::unique_ptr<platform::DeviceNoticeWindow> notices_;
};

}  // namespace vexitra
