/*
 * Keeps, for each kind of line, the time of its last output and the number of lines held since.
 * say() prints or counts, flush() reports the counts and forgets idle kinds, and nextDueMs() tells
 * the caller when a flush() will next have a count to report.
 */
#include "service/websocket/LineThrottle.h"

namespace vexitra {
namespace websocket {

void LineThrottle::say(const std::string& kind, const std::string& line, std::uint64_t nowMs,
                       const Log& log) {
    auto found = kinds_.find(kind);
    // With an interval of 1000, lines at 5000, 5300 and 5600 print the first and hold two.
    if (found != kinds_.end() && nowMs - found->second.lastMs < intervalMs_) {
        ++found->second.held;
        return;
    }
    Kind& entry = kinds_[kind];
    if (entry.held != 0)
        log("[WebSocket] " + kind + ": " + std::to_string(entry.held) + " more like it not shown");
    entry.held = 0;
    entry.lastMs = nowMs;
    log(line);
}

void LineThrottle::flush(std::uint64_t nowMs, const Log& log) {
    for (auto it = kinds_.begin(); it != kinds_.end();) {
        Kind& entry = it->second;
        if (nowMs - entry.lastMs >= intervalMs_) {
            if (entry.held != 0) {
                log("[WebSocket] " + it->first + ": " + std::to_string(entry.held) +
                    " more like it not shown");
                entry.held = 0;
                // The summary starts a new interval, so a line of this kind right after it is
                // held.
                entry.lastMs = nowMs;
                ++it;
                continue;
            }
            // Quiet for a whole interval: forgotten, so that the map holds
            // only the kinds of the moment.
            it = kinds_.erase(it);
            continue;
        }
        ++it;
    }
}

std::uint64_t LineThrottle::nextDueMs() const {
    std::uint64_t due = UINT64_MAX;
    // Kinds with nothing held are skipped: forgetting them is no reason to wake up.
    for (const auto& entry : kinds_)
        if (entry.second.held != 0 && entry.second.lastMs + intervalMs_ < due)
            due = entry.second.lastMs + intervalMs_;
    return due;
}

}  // namespace websocket
}  // namespace vexitra
