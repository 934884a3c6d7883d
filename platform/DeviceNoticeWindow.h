#pragma once
// A window that exists only to receive the frame library's notices, on a
// thread of its own, for a program that has no window of its own (the touch
// service). The library is given its handle (registerVexitraUSBEvent) and
// posts its notices there; each one reaches the handler on that thread.
//
// Windows: a message-only window (parent HWND_MESSAGE) with its own message
// loop; every message in the application range (WM_USER .. 0x7FFF) reaches
// the handler. Elsewhere: the handle is an in-process message target that
// postWindowMessage() delivers to; sent messages are not taken there.
//
// Contracts: onCreated runs once, on the window's thread, before any message
// is handled (the place to register the handle with the library). Handlers
// must not throw; an exception is caught and reported on standard error.
// The destructor ends the thread. On platforms without windows, the library
// must have been told to forget the handle first.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class DeviceNoticeWindow {
public:
    using Created = std::function<void(void* window)>;
    using Message = std::function<void(unsigned message, std::uintptr_t wparam)>;

    // Null when the window or its thread cannot be made (reported on
    // standard error).
    static std::unique_ptr<DeviceNoticeWindow> start(Created onCreated, Message onMessage);

    virtual ~DeviceNoticeWindow() = default;
    virtual void* handle() const = 0;

protected:
    // Runs a handler on the window's thread; what it throws is reported on
    // standard error and goes no further.
    static void runGuarded(const char* what, const std::function<void()>& call) noexcept;
};

}  // namespace platform
