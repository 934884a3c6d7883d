#pragma once
// Plays a list of timed actions on a thread of its own, once or in a loop.
//
// Contract:
//   - start() stops a previous run, then plays the actions (sorted by atMs)
//     at their time after the call; with loopMs > 0 the whole list plays
//     again every loopMs. An empty list starts no thread.
//   - Actions run on the replay thread; a standard exception from one is swallowed
//     so that it never ends the thread or the process.
//   - stop() asks the thread to end and waits a bounded time for it, then
//     lets it go. It never joins: the library may be unloaded from inside the
//     loader (DLL_PROCESS_DETACH), where joining a thread deadlocks, and at
//     process exit the thread may already have been terminated. The thread
//     owns what it plays, so it can finish on its own after stop() returns.
//   - The thread never keeps the process alive.
//   - Not thread-safe: the owner serialises start() and stop().

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace framesim {

struct TimedAction {
    std::uint32_t atMs = 0;
    std::function<void()> run;
};

class TimedReplay {
public:
    TimedReplay() = default;
    ~TimedReplay();
    TimedReplay(const TimedReplay&) = delete;
    TimedReplay& operator=(const TimedReplay&) = delete;

    void start(std::vector<TimedAction> actions, std::uint32_t loopMs);
    void stop();
    bool running() const;

private:
    struct Run;
    std::shared_ptr<Run> run_;
};

}  // namespace framesim
