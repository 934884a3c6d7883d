/*
 * Keeps a handler's exception from unwinding into the window's thread.
 */
#include "platform/DeviceNoticeWindow.h"

#include <cstdio>
#include <exception>

namespace platform {

void DeviceNoticeWindow::runGuarded(const char* what, const std::function<void()>& call) noexcept {
    try {
        call();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "notice window: %s failed: %s\n", what, e.what());
    } catch (...) {
        // Without a std::exception there is no what() to print; uncaught, it would reach noexcept
        // and call std::terminate.
        std::fprintf(stderr, "notice window: %s failed\n", what);
    }
}

}  // namespace platform
