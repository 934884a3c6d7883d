/*
 * Waits with poll() on the caller's sockets and on a pipe, so that another thread can end the wait
 * through wake(). wait() puts the pipe in slot 0 and item i in slot i + 1, then copies the results
 * back into the items. Its return value tells only whether a wake-up came; a timeout or a failed
 * poll() leaves the items' flags false.
 */
#include "platform/SocketPoller.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// A pipe carries the wake-ups: wake() writes a byte, wait() drains them.
struct SocketPoller::State {
    int readEnd = -1;
    int writeEnd = -1;
    std::vector<pollfd> fds;
};

SocketPoller::SocketPoller() : state_(std::make_unique<State>()) {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        state_->readEnd = ends[0];
        state_->writeEnd = ends[1];
    }
}

SocketPoller::~SocketPoller() {
    if (state_->readEnd >= 0) ::close(state_->readEnd);
    if (state_->writeEnd >= 0) ::close(state_->writeEnd);
}

bool SocketPoller::valid() const { return state_->readEnd >= 0; }

void SocketPoller::wake() {
    if (state_->writeEnd < 0) return;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing more is needed.
    while (::write(state_->writeEnd, &byte, 1) < 0 && errno == EINTR) {
    }
}

bool SocketPoller::wait(std::vector<PollItem>& items, std::uint32_t timeoutMs) {
    std::vector<pollfd>& fds = state_->fds;
    fds.clear();
    fds.push_back(pollfd{state_->readEnd, POLLIN, 0});
    // Items past kMaxItems are not watched, though their flags are cleared below like the others.
    const std::size_t count = items.size() < kMaxItems ? items.size() : kMaxItems;
    for (std::size_t i = 0; i < count; ++i) {
        short events = 0;
        if (items[i].wantRead) events |= POLLIN;
        if (items[i].wantWrite) events |= POLLOUT;
        fds.push_back(pollfd{static_cast<int>(items[i].socket), events, 0});
    }
    for (PollItem& item : items) item.readable = item.writable = false;

    // poll() takes a signed int, and a negative one waits without limit, so anything above
    // 2147483647 becomes -1.
    const int timeout = timeoutMs > 0x7fffffffu ? -1 : static_cast<int>(timeoutMs);
    static_assert(kForever > 0x7fffffffu, "kForever waits without limit");
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready <= 0) return false;

    for (std::size_t i = 0; i < count; ++i) {
        const short got = fds[i + 1].revents;
        // poll() reports errors and hang-ups even when not asked for; they count as readable so
        // that the next read meets them.
        items[i].readable = (got & (POLLIN | POLLERR | POLLHUP)) != 0;
        items[i].writable = (got & (POLLOUT | POLLERR)) != 0;
    }
    bool woken = false;
    // Emptying the pipe merges several wake() calls into one; the read does not block, so the loop
    // ends once nothing is left.
    if (fds[0].revents & POLLIN) {
        char drain[64];
        while (::read(state_->readEnd, drain, sizeof drain) > 0) woken = true;
    }
    return woken;
}

}  // namespace platform
