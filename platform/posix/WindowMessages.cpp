#include "platform/WindowMessages.h"

#include "platform/posix/MessageTarget.h"

namespace platform {

// The dialog programs are Windows-only; the one kind of window here is the
// message target of a DeviceNoticeWindow, which takes posted messages.
bool postWindowMessage(void* window, unsigned message, std::uintptr_t wparam) {
    auto* target = static_cast<posix::MessageTarget*>(window);
    if (target == nullptr || target->magic != posix::kMessageTargetMagic || target->post == nullptr)
        return false;
    return target->post(target->context, message, wparam);
}
bool sendWindowMessage(void*, unsigned, std::uintptr_t) { return false; }
bool sendWindowMessageWithin(void*, unsigned, std::uintptr_t, unsigned) { return false; }
bool notifyWindowMessage(void*, unsigned, std::uintptr_t) { return false; }

}  // namespace platform
