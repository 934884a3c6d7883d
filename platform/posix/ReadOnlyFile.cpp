#include "platform/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

struct ReadOnlyFile::Impl {
    int fd = -1;
    std::int64_t size = -1;
};

ReadOnlyFile::ReadOnlyFile() : impl_(std::make_unique<Impl>()) {}

ReadOnlyFile::~ReadOnlyFile() { close(); }

bool ReadOnlyFile::open(const std::string& path) {
    close();
    // Opening a FIFO or a device node for reading may wait for a writer
    // or the device for ever; without blocking it returns at once, and
    // only a regular file is kept (and read in blocking mode again).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    const int flags = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    impl_->fd = fd;
    impl_->size = static_cast<std::int64_t>(st.st_size);
    return true;
}

void ReadOnlyFile::close() {
    if (impl_->fd >= 0) ::close(impl_->fd);
    impl_->fd = -1;
    impl_->size = -1;
}

bool ReadOnlyFile::isOpen() const { return impl_->fd >= 0; }

std::int64_t ReadOnlyFile::size() const { return impl_->size; }

std::int64_t ReadOnlyFile::read(void* buffer, std::size_t bytes) {
    if (impl_->fd < 0) return -1;
    for (;;) {
        ssize_t n = ::read(impl_->fd, buffer, bytes);
        if (n >= 0) return static_cast<std::int64_t>(n);
        if (errno != EINTR) return -1;
    }
}

}  // namespace platform
