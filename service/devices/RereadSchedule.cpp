/*
 * Keeps two due times, periodic and after notices, and answers with the earlier while a burst is
 * open.
 */
#include "service/devices/RereadSchedule.h"

#include <algorithm>

namespace vexitra {

RereadSchedule::RereadSchedule(Timing timing, std::uint64_t nowMs)
    : timing_(timing), periodicDueMs_(nowMs + timing.periodMs) {}

void RereadSchedule::noticeArrived(std::uint64_t nowMs) {
    if (!burst_) {
        burst_ = true;
        burstStartMs_ = nowMs;
    }
    // With the defaults, a burst begun at 5000 and a notice at 5950 give min(6050, 6000) = 6000.
    noticeDueMs_ = std::min(nowMs + timing_.settleMs, burstStartMs_ + timing_.maxDelayMs);
}

void RereadSchedule::readingStarts(std::uint64_t nowMs) {
    burst_ = false;
    periodicDueMs_ = nowMs + timing_.periodMs;
}

std::uint64_t RereadSchedule::nextDueMs() const {
    return burst_ ? std::min(periodicDueMs_, noticeDueMs_) : periodicDueMs_;
}

}  // namespace vexitra
