/*
 * Connects the device library to the service while it runs. The watcher's thread takes a snapshot,
 * then runs the optional callback, and a changed snapshot is offered to the service. The notice
 * window adds no reading of its own: its handler only rings the watcher, which is therefore
 * started first.
 */
#include "service/devices/DeviceFollower.h"

#include "devicelib/MessageIds.h"

namespace vexitra {

bool isDeviceNotice(unsigned message) { return message == kMsgUsbConnect; }

DeviceFollower::DeviceFollower(DeviceLibrary& library, TouchService& service,
                               RereadSchedule::Timing timing, std::function<void()> afterEachReading)
    : library_(library),
      watcher_(
          [&library, afterEachReading] {
              DeviceSnapshot snapshot = readDeviceSnapshot(library);
              if (afterEachReading) afterEachReading();
              return snapshot;
          },
               [&service](DeviceSnapshot snapshot) { service.offerDevices(std::move(snapshot)); },
               service.deviceSnapshot(), timing) {
    watcher_.start();
    notices_ = platform::DeviceNoticeWindow::start(
        [&library](void* window) { library.registerVexitraUSBEvent(window); },
        [this](unsigned message, std::uintptr_t) {
            if (isDeviceNotice(message)) watcher_.notice();
        });
}

DeviceFollower::~DeviceFollower() {
    // The library must not post to a window that is gone.
    if (notices_) library_.registerVexitraUSBEvent(nullptr);
    // No handler can ring the watcher after this; watcher_ is destroyed later and joins its
    // thread.
    notices_.reset();
}

}  // namespace vexitra
