/*
 * Takes an exclusive flock on a lock file and keeps the descriptor open for the object's lifetime,
 * since closing it gives the lock up. The outcome stays Unavailable when the file cannot be opened
 * or locking fails for a reason other than another holder.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

SingleInstance::SingleInstance(const std::string& name) : outcome_(Outcome::Unavailable) {
    // Keeps what follows the last backslash: Local\app becomes app.
    std::string base = name.substr(name.rfind('\\') == std::string::npos ? 0 : name.rfind('\\') + 1);
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + base + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    // flock dies with the process, so a crashed instance never blocks the next.
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        outcome_ = Outcome::First;
    } else if (errno == EWOULDBLOCK) {
        outcome_ = Outcome::AlreadyRunning;
    }
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
