#pragma once
// What tells one content of a file from the next without opening it: its
// size and its last write time at the system's finest resolution (100 ns on
// Windows, nanoseconds on Linux; std::filesystem gives only whole seconds on
// Windows). A file replaced by another (see FileReplace.h) gets the stamp of
// the new one. Cheap: no handle is opened.
// The clock behind a write time moves in coarse steps (a scheduler tick on
// Linux, up to about 15 ms on Windows), so two writes of one size in quick
// succession can leave equal stamps; a writer that must be seen sets the
// time itself (setFileModified).

#include <cstdint>
#include <string>

namespace platform {

struct FileStamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t modified = 0;  // in the system's own units
    bool operator==(const FileStamp& other) const {
        return exists == other.exists && size == other.size && modified == other.modified;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// exists is false when the file is missing or its attributes cannot be read.
FileStamp fileStamp(const std::string& path);

// Sets the file's last write time, in the units of FileStamp::modified (the
// file system may round it). False when that cannot be done.
bool setFileModified(const std::string& path, std::uint64_t modified);

}  // namespace platform
