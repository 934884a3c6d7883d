#pragma once
// When the service reads the frames' host configurations again: every
// periodMs (the controller stores a configuration without telling anybody),
// and soon after a device notice.
//
// Notices come in bursts (a hub with several frames, a frame that leaves and
// comes back in its boot loader, a loose cable), so a notice does not read at
// once: it waits until no further notice has come for settleMs, but never
// longer than maxDelayMs after the first notice of the burst. A hundred
// notices in a second cost one reading, not a hundred. A reading, whatever
// caused it, puts the next periodic one periodMs off.
//
// Plain logic on a millisecond count; not thread-safe.

#include <cstdint>

namespace vexitra {

class RereadSchedule {
public:
    struct Timing {
        std::uint32_t periodMs = 2000;
        std::uint32_t settleMs = 100;
        std::uint32_t maxDelayMs = 1000;
    };

    RereadSchedule(Timing timing, std::uint64_t nowMs);

    void noticeArrived(std::uint64_t nowMs);
    // A reading starts now: the notices so far are answered by it.
    void readingStarts(std::uint64_t nowMs);
    std::uint64_t nextDueMs() const;
    bool due(std::uint64_t nowMs) const { return nowMs >= nextDueMs(); }

private:
    Timing timing_;
    std::uint64_t periodicDueMs_;
    bool burst_ = false;
    std::uint64_t burstStartMs_ = 0;
    std::uint64_t noticeDueMs_ = 0;
};

}  // namespace vexitra
