/*
 * Delivers a message to a window given as an opaque pointer, in four ways that differ in how long
 * the caller waits. Each refuses a null or no longer existing window and passes 0 as the second
 * message parameter.
 */
#include "platform/WindowMessages.h"

#include <windows.h>

namespace platform {

// True means queued, not handled.
bool postWindowMessage(void* window, unsigned message, std::uintptr_t wparam) {
    HWND hwnd = static_cast<HWND>(window);
    if (hwnd == nullptr || !IsWindow(hwnd)) return false;
    return PostMessageA(hwnd, message, static_cast<WPARAM>(wparam), 0) != FALSE;
}

// Returns only after the window procedure has finished; its result is dropped.
bool sendWindowMessage(void* window, unsigned message, std::uintptr_t wparam) {
    HWND hwnd = static_cast<HWND>(window);
    if (hwnd == nullptr || !IsWindow(hwnd)) return false;
    SendMessageA(hwnd, message, static_cast<WPARAM>(wparam), 0);
    return true;
}

bool sendWindowMessageWithin(void* window, unsigned message, std::uintptr_t wparam,
                             unsigned timeoutMs) {
    HWND hwnd = static_cast<HWND>(window);
    if (hwnd == nullptr || !IsWindow(hwnd)) return false;
    DWORD_PTR result = 0;
    // Zero covers both a timeout and a failure, and a hung receiver ends the wait early.
    return SendMessageTimeoutA(hwnd, message, static_cast<WPARAM>(wparam), 0,
                               SMTO_NORMAL | SMTO_ABORTIFHUNG, timeoutMs, &result) != 0;
}

// Does not wait for a window of another thread, but one of the calling thread handles the message
// before this returns.
bool notifyWindowMessage(void* window, unsigned message, std::uintptr_t wparam) {
    HWND hwnd = static_cast<HWND>(window);
    if (hwnd == nullptr || !IsWindow(hwnd)) return false;
    return SendNotifyMessageA(hwnd, message, static_cast<WPARAM>(wparam), 0) != FALSE;
}

}  // namespace platform
