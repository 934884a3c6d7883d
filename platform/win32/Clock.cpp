/*
 * Millisecond tick count since system start, and a blocking sleep.
 */
#include "platform/Clock.h"

#include <windows.h>

namespace platform {

std::uint64_t tickCountMs() { return GetTickCount64(); }

void sleepMs(unsigned milliseconds) { Sleep(milliseconds); }

}  // namespace platform
