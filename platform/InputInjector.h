#pragma once
// Injected mouse input at absolute screen positions. Windows: SetCursorPos and
// mouse_event. Linux: XTest on the X display; without a display injection is
// off and every call does nothing.

#include <memory>

namespace platform {

class InputInjector {
public:
    virtual ~InputInjector() = default;
    virtual bool available() const = 0;
    virtual void setCursorPos(int x, int y) = 0;
    virtual void leftDown() = 0;
    virtual void leftUp() = 0;
    // A move event with zero relative movement.
    virtual void moveZero() = 0;
};

// The platform's injector. Never null: without a display it is one whose
// available() is false.
std::unique_ptr<InputInjector> createInputInjector();

}  // namespace platform
