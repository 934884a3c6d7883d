#pragma once
// Reads the frames again on a thread of its own, so that no library call of
// it ever holds up the touch path, and hands every reading that differs from
// the one before to the service.
//
// When it reads follows RereadSchedule: every two seconds, and after device
// notices (notice(), from whatever thread the notices arrive on).
//
// Threading: the reader and the handler run on the watcher's thread, one
// at a time; notice() from any thread. The destructor stops and joins it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/Doorbell.h"
#include "service/DeviceSnapshot.h"
#include "service/devices/RereadSchedule.h"

namespace vexitra {

class DeviceWatcher {
public:
    using Read = std::function<DeviceSnapshot()>;
    using Changed = std::function<void(DeviceSnapshot)>;
    using MillisecondClock = std::function<std::uint64_t()>;

    // baseline: what the service was built from; a reading equal to the
    // last one handed over (or to it) is not handed over. Default clock: the
    // system's tick count.
    DeviceWatcher(Read read, Changed changed, DeviceSnapshot baseline,
                  RereadSchedule::Timing timing = {}, MillisecondClock clockMs = {});
    ~DeviceWatcher();
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

    void start();
    // Any thread: the library said the devices changed. Never blocks for long.
    void notice() noexcept;

    // Readings done so far.
    std::uint64_t readings() const { return readings_.load(std::memory_order_relaxed); }

private:
    void run();

    Read read_;
    Changed changed_;
    DeviceSnapshot last_;
    RereadSchedule::Timing timing_;
    MillisecondClock clockMs_;
    platform::Doorbell bell_;
    std::atomic<bool> noticePending_{false};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> readings_{0};
    std::thread thread_;
};

}  // namespace vexitra
