#include "platform/FileReplace.h"

#include <windows.h>

namespace platform {

namespace {
// A reader holds the file only while it reads it whole.
constexpr int kAttempts = 100;
constexpr DWORD kPauseMs = 10;
}  // namespace

bool replaceFile(const std::string& from, const std::string& to) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (MoveFileExA(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
            error != ERROR_LOCK_VIOLATION)
            return false;
        Sleep(kPauseMs);
    }
    return false;
}

}  // namespace platform
