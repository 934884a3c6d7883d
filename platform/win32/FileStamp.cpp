/*
 * Reads a file's existence, size and last write time, and sets that time; both directions use the
 * same 64-bit FILETIME count, so a value read can be written back unchanged.
 */
#include "platform/FileStamp.h"

#include <windows.h>

namespace platform {

FileStamp fileStamp(const std::string& path) {
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return stamp;
    stamp.exists = true;
    // High half 1 and low half 5 give 4294967301.
    stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.modified = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                     data.ftLastWriteTime.dwLowDateTime;
    return stamp;
}

bool setFileModified(const std::string& path, std::uint64_t modified) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(modified & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(modified >> 32);
    // The two null pointers leave the creation and access times as they are.
    const bool done = SetFileTime(file, nullptr, nullptr, &time) != 0;
    CloseHandle(file);
    return done;
}

}  // namespace platform
