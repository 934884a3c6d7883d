#pragma once
// A named mark that a program is running, held for the object's lifetime and
// shared by every running copy of the program (unlike SingleInstance, a
// second copy is not turned away). The installer looks for these marks and
// will not replace or remove programs that are running.
// Windows: a named mutex, "Global\\<name>", which every holder keeps open;
// it exists while any copy runs. Linux: a shared lock on a file named after
// the part after the last backslash, in XDG_RUNTIME_DIR or /tmp.

#include <string>

namespace platform {

class RunningMarker {
public:
    explicit RunningMarker(const std::string& name);
    ~RunningMarker();
    RunningMarker(const RunningMarker&) = delete;
    RunningMarker& operator=(const RunningMarker&) = delete;

    // False when the mark could not be made; the program runs regardless.
    bool held() const;

    // Whether any process holds the mark of this name.
    static bool isHeld(const std::string& name);

private:
    void* handle_ = nullptr;  // HANDLE on Windows
    int fd_ = -1;             // lock file on Linux
};

}  // namespace platform
