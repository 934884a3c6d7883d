#pragma once
// Time as the programs need it.

#include <cstdint>

namespace platform {

// Milliseconds since the system started, as a 64-bit count so that it does
// not wrap after 49.7 days (GetTickCount64 / CLOCK_BOOTTIME: both count
// the time the system spent suspended).
std::uint64_t tickCountMs();

void sleepMs(unsigned milliseconds);

}  // namespace platform
