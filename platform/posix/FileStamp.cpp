/*
 * Reads a file's size and modification time, and sets that time, counted in nanoseconds since 1970
 * in one 64-bit number. When stat() fails, the stamp comes back as it was constructed.
 */
#include "platform/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

FileStamp fileStamp(const std::string& path) {
    FileStamp stamp;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000ull +
                     static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    return stamp;
}

bool setFileModified(const std::string& path, std::uint64_t modified) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays
    // Splits the count again: 1500000000 becomes 1 second and 500000000 nanoseconds.
    times[1].tv_sec = static_cast<time_t>(modified / 1000000000ull);
    times[1].tv_nsec = static_cast<long>(modified % 1000000000ull);
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace platform
