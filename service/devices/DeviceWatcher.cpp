/*
 * Runs one thread that sleeps until the schedule's next due time or a ring of the bell, reads, and
 * hands over a snapshot that differs from the last. Other threads touch only the atomics and the
 * bell; the schedule and last_ belong to the thread.
 */
#include "service/devices/DeviceWatcher.h"

#include <algorithm>
#include <exception>

#include "platform/Clock.h"

namespace vexitra {

DeviceWatcher::DeviceWatcher(Read read, Changed changed, DeviceSnapshot baseline,
                             RereadSchedule::Timing timing, MillisecondClock clockMs)
    : read_(std::move(read)),
      changed_(std::move(changed)),
      last_(std::move(baseline)),
      timing_(timing),
      clockMs_(std::move(clockMs)) {
    if (!clockMs_) clockMs_ = &platform::tickCountMs;
}

DeviceWatcher::~DeviceWatcher() {
    stop_.store(true, std::memory_order_release);
    bell_.ring();
    if (thread_.joinable()) thread_.join();
}

void DeviceWatcher::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void DeviceWatcher::notice() noexcept {
    // Set before the ring, so the woken thread finds it. Several notices before one pass count as
    // one.
    noticePending_.store(true, std::memory_order_release);
    bell_.ring();
}

void DeviceWatcher::run() {
    RereadSchedule schedule(timing_, clockMs_());
    while (!stop_.load(std::memory_order_acquire)) {
        // The ticket comes first, so a notice that arrives from here on ends
        // the wait below.
        const std::uint32_t ticket = bell_.ticket();
        const std::uint64_t now = clockMs_();
        if (noticePending_.exchange(false, std::memory_order_acq_rel)) schedule.noticeArrived(now);
        if (schedule.due(now)) {
            schedule.readingStarts(now);
            readings_.fetch_add(1, std::memory_order_relaxed);
            try {
                DeviceSnapshot fresh = read_();
                if (fresh != last_) {
                    last_ = fresh;
                    changed_(std::move(fresh));
                }
            } catch (const std::exception&) {
                // Out of memory while reading: the next reading tries again.
            }
            // Time has passed and notices may have come during the reading, so both are looked at
            // afresh before any wait.
            continue;
        }
        // Not due here, so the difference is above zero. The cap keeps it within 32 bits; a longer
        // wait just goes round again.
        const std::uint64_t wait = std::min<std::uint64_t>(schedule.nextDueMs() - now, 60000);
        bell_.waitPastFor(ticket, static_cast<std::uint32_t>(wait));
    }
}

}  // namespace vexitra
