/*
 * Gives milliseconds since boot, suspended time included, and a sleep that signals do not cut
 * short.
 */
#include "platform/Clock.h"

#include <time.h>

namespace platform {

std::uint64_t tickCountMs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

void sleepMs(unsigned milliseconds) {
    timespec ts{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted call leaves the remaining time in ts, so the next sleeps only that.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace platform
