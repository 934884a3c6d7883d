#pragma once
// Delivery of library notifications to a program's window. Used by the
// simulated frame library. On platforms without windows both calls do nothing.

#include <cstdint>

namespace platform {

// Queues the message; wparam must not point at anything short-lived.
bool postWindowMessage(void* window, unsigned message, std::uintptr_t wparam);
// Delivers the message and returns when the handler has run, so a pointer in
// wparam stays valid for the handler (the sender's own thread runs it directly).
bool sendWindowMessage(void* window, unsigned message, std::uintptr_t wparam);
// Like sendWindowMessage, for a sender that is not the window's thread and
// must never wait long on it: gives up after timeoutMs when the window's
// thread does not handle the message (busy, or blocked in a call of the
// sender's own module). Returns true only when the handler ran.
bool sendWindowMessageWithin(void* window, unsigned message, std::uintptr_t wparam,
                             unsigned timeoutMs);
// Delivers the message as a sent one (a window's thread takes it wherever it
// lets sent messages in, a modal pause included) without waiting for its
// handler. The message is never dropped for being slow to handle, so wparam
// must carry a value, not a pointer.
bool notifyWindowMessage(void* window, unsigned message, std::uintptr_t wparam);

}  // namespace platform
