#pragma once
// Windows Sockets must be started once per process before any socket call.

namespace platform {
namespace win32 {

// Starts Windows Sockets 2.2 on first use; true when it is running. Never
// stopped: the process ends with it.
bool startWinsock();

}  // namespace win32
}  // namespace platform
