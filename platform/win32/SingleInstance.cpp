/*
 * Decides by a named mutex whether this process is the first of its name. Only the first keeps the
 * handle, and holds it until destruction.
 */
#include "platform/SingleInstance.h"

#include <windows.h>

namespace platform {

SingleInstance::SingleInstance(const std::string& name) : outcome_(Outcome::Unavailable) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    // Read at once: creation also succeeds for an existing mutex, and only this code tells the two
    // apart.
    DWORD error = GetLastError();
    if (mutex == nullptr) return;  // could not be made: the caller goes on
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        outcome_ = Outcome::AlreadyRunning;
        return;
    }
    handle_ = mutex;
    outcome_ = Outcome::First;
}

SingleInstance::~SingleInstance() {
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace platform
