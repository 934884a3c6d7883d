#pragma once
// A process-wide "only one of us" guard. Windows: a named mutex in the global
// namespace. Linux: an exclusive lock on a lock file in the temporary
// directory; the kernel drops it when the process dies, however it dies.

#include <string>

namespace platform {

class SingleInstance {
public:
    enum class Outcome {
        First,          // we hold the guard
        AlreadyRunning, // another process holds it
        Unavailable,    // the guard could not be made; callers go on regardless
    };

    // name: the mutex name on Windows ("Global\\X"); on Linux only the part
    // after the last backslash names the lock file.
    explicit SingleInstance(const std::string& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome outcome() const { return outcome_; }

private:
    Outcome outcome_;
    void* handle_ = nullptr;  // HANDLE on Windows
    int fd_ = -1;             // lock file on Linux
};

}  // namespace platform
