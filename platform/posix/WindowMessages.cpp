#include "platform/WindowMessages.h"

namespace platform {

// There are no program windows on this platform; the dialog programs are
// Windows-only, so nothing is listening.
bool postWindowMessage(void*, unsigned, std::uintptr_t) { return false; }
bool sendWindowMessage(void*, unsigned, std::uintptr_t) { return false; }
bool sendWindowMessageWithin(void*, unsigned, std::uintptr_t, unsigned) { return false; }

}  // namespace platform
