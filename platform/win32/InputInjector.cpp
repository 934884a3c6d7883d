/*
 * Sends synthetic mouse input through the Win32 API; button events carry no position and so act
 * wherever the cursor currently is.
 */
#include "platform/InputInjector.h"

#include <windows.h>

namespace platform {

namespace {

class Win32Injector final : public InputInjector {
public:
    bool available() const override { return true; }
    void setCursorPos(int x, int y) override { SetCursorPos(x, y); }
    void leftDown() override { mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0); }
    void leftUp() override { mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0); }
    // Without the absolute flag the offsets are relative, so the cursor stays put.
    void moveZero() override { mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0); }
};

}  // namespace

std::unique_ptr<InputInjector> createInputInjector() { return std::make_unique<Win32Injector>(); }

}  // namespace platform
