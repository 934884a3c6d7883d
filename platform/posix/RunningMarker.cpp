#include "platform/RunningMarker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

std::string markerPath(const std::string& name) {
    const auto slash = name.rfind('\\');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + base + ".running";
}

}  // namespace

RunningMarker::RunningMarker(const std::string& name) {
    fd_ = ::open(markerPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Shared: every copy holds it at once; the kernel drops it with the process.
    if (fd_ >= 0 && flock(fd_, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RunningMarker::~RunningMarker() {
    if (fd_ >= 0) ::close(fd_);
}

bool RunningMarker::held() const { return fd_ >= 0; }

bool RunningMarker::isHeld(const std::string& name) {
    const int fd = ::open(markerPath(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // An exclusive lock is refused while anybody holds the shared one.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

}  // namespace platform
