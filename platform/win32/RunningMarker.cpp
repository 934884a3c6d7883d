#include "platform/RunningMarker.h"

#include <windows.h>

namespace platform {

RunningMarker::RunningMarker(const std::string& name) {
    // ERROR_ALREADY_EXISTS is fine here: another copy runs, and we hold the
    // same mutex too, so it stays while either of us runs.
    handle_ = CreateMutexA(nullptr, FALSE, name.c_str());
}

RunningMarker::~RunningMarker() {
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

bool RunningMarker::held() const { return handle_ != nullptr; }

bool RunningMarker::isHeld(const std::string& name) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    if (mutex != nullptr) {
        CloseHandle(mutex);
        return true;
    }
    // A mutex made by a process with other rights exists all the same.
    return GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace platform
