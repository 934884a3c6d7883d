#pragma once
// Waits until one of a set of sockets can be read or written, until another
// thread rings, or until a time-out: the one place where a thread that serves
// many non-blocking sockets sleeps.
//
// Threading: wait() belongs to one thread; wake() may be called from any
// thread at any time. wake() costs a system call, so callers that wake often
// should remember whether a wake is already on its way.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/TcpSocket.h"

namespace platform {

struct PollItem {
    NativeSocket socket = 0;
    bool wantRead = false;
    bool wantWrite = false;
    // Answers of wait(). An error or hang-up on the socket counts as
    // readable: the next receive tells what happened.
    bool readable = false;
    bool writable = false;
};

class SocketPoller {
public:
    // At most this many items per wait(); the rest are not looked at.
    static constexpr std::size_t kMaxItems = 1000;
    // A time-out that never runs out.
    static constexpr std::uint32_t kForever = 0xFFFFFFFFu;

    SocketPoller();
    ~SocketPoller();
    SocketPoller(const SocketPoller&) = delete;
    SocketPoller& operator=(const SocketPoller&) = delete;

    // False when the wake-up channel could not be made; wait() then only
    // times out or sees sockets.
    bool valid() const;

    // Sleeps until an item is ready, wake() was called since the last wait()
    // returned, or timeoutMs milliseconds pass (kForever: never). Fills in
    // readable/writable.
    // True when it was woken by wake(); false otherwise.
    bool wait(std::vector<PollItem>& items, std::uint32_t timeoutMs);
    void wake();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
