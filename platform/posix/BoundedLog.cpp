/*
 * Appends to a log file and keeps it near a size limit by renaming it to a single older log and
 * starting afresh. open() holds the folder as a descriptor, and file opens and renames go through
 * it, so a later swap of the folder's path cannot redirect them. write() counts bytes in size_ and
 * hands over to rotate(), which ends in openFile() again. After a failed write or reopening both
 * descriptors are closed, and write() answers false until open() succeeds.
 */
#include "platform/BoundedLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

struct BoundedLog::Handles {
    int folder = -1;
    int file = -1;
};

namespace {

std::string why(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

BoundedLog::BoundedLog() : handles_(std::make_unique<Handles>()) {}

BoundedLog::~BoundedLog() { close(); }

bool BoundedLog::isOpen() const { return handles_->file >= 0; }

void BoundedLog::close() {
    if (handles_->file >= 0) ::close(handles_->file);
    if (handles_->folder >= 0) ::close(handles_->folder);
    handles_->file = handles_->folder = -1;
}

bool BoundedLog::open(const std::string& folder, const std::string& baseName, std::uint64_t limit) {
    close();
    folder_ = folder;
    baseName_ = baseName;
    limit_ = limit;
    error_.clear();
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int dir = ::open(folder.c_str(), flags);
    // Only the last folder level is created, open to its owner alone; a missing parent makes this
    // fail.
    if (dir < 0 && errno == ENOENT && ::mkdir(folder.c_str(), 0700) == 0) dir = ::open(folder.c_str(), flags);
    if (dir < 0) {
        error_ = errno == ELOOP || errno == ENOTDIR ? folder + " is a link or not a folder" : why(folder);
        return false;
    }
    handles_->folder = dir;
    if (!openFile()) return false;
    if (size_ > limit_) return rotate();
    return true;
}

bool BoundedLog::openFile() {
    const std::string name = baseName_ + ".log";
    const int fd = ::openat(handles_->folder, name.c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // The text is built before close(), which may change errno.
        error_ = errno == ELOOP ? name + " is a link" : why(name);
        close();
        return false;
    }
    struct stat info {};
    // A second hard link would let appends reach a file that also lives under another name.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        error_ = name + " is not a plain file of one name";
        ::close(fd);
        close();
        return false;
    }
    handles_->file = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool BoundedLog::rotate() {
    const std::string name = baseName_ + ".log";
    // Only the file that is open is renamed: a name swapped since for
    // something else is left alone.
    struct stat open {}, named {};
    const bool same = ::fstat(handles_->file, &open) == 0 &&
                      ::fstatat(handles_->folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                      open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    // Where the old log cannot take its place, the file begins again.
    if (!same || ::renameat(handles_->folder, name.c_str(), handles_->folder,
                            (baseName_ + ".old.log").c_str()) != 0) {
        if (::ftruncate(handles_->file, 0) != 0) {
            error_ = why(name);
        }
    }
    ::close(handles_->file);
    // Cleared before openFile(), whose failure path calls close() and would otherwise close the
    // same descriptor number twice.
    handles_->file = -1;
    return openFile();
}

bool BoundedLog::write(const char* data, std::size_t size) {
    if (handles_->file < 0) return false;
    while (size > 0) {
        const ssize_t n = ::write(handles_->file, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = why(baseName_ + ".log");
            close();
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        size_ += static_cast<std::uint64_t>(n);
    }
    // Checked after the whole buffer is out, so one call's data stays in one file: with a limit of
    // 1000, 990 bytes plus 20 make 1010 and rotate, while exactly 1000 stays.
    if (size_ > limit_) return rotate();
    return true;
}

}  // namespace platform
