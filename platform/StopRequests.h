#pragma once
// The ways an operator or the system asks a console program to end: Ctrl+C
// (or Ctrl+Break), closing its console window, logging off and shutting
// down on Windows; SIGINT and SIGTERM elsewhere.
//
// The handler runs on a thread of its own, never inside a signal handler,
// so it may take locks and print. Windows ends the process as soon as the
// console-control handler returns for a closing console, a log-off or a
// shut-down (and gives it about five seconds in any case), so for those
// the request is held until finished() is called or kMaxGoodbyeMs has
// passed. A second Ctrl+C or signal while the first is being handled ends
// the process at once, as without a handler; a hard kill always does.
//
// One instance per process. Destroying it puts the system's handling back.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class StopRequests {
public:
    // what: "Ctrl+C", "console closed", "log-off", "shut-down", "SIGINT", "SIGTERM".
    using Handler = std::function<void(const char* what)>;
    static constexpr std::uint32_t kMaxGoodbyeMs = 4000;

    // Null when the handler cannot be installed; the program then ends the
    // system's way.
    static std::unique_ptr<StopRequests> install(Handler handler);
    virtual ~StopRequests() = default;

    // The program has done what it must before it ends.
    virtual void finished() = 0;
};

}  // namespace platform
