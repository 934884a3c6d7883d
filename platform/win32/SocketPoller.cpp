// select() is the one waiting call that takes any number of sockets (the
// event-object calls stop at 64 handles), so the sets are made as large as
// the poller's limit.
#define FD_SETSIZE 1024
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/SocketPoller.h"
#include "platform/win32/Winsock.h"

namespace platform {

static_assert(SocketPoller::kMaxItems < FD_SETSIZE, "the wake socket needs a place too");

// wake() sends a datagram to a UDP socket bound to loopback that wait()
// always watches; wait() drains it.
struct SocketPoller::State {
    SOCKET wakeSocket = INVALID_SOCKET;
    fd_set readSet;
    fd_set writeSet;
    fd_set errorSet;
};

SocketPoller::SocketPoller() : state_(std::make_unique<State>()) {
    if (!win32::startWinsock()) return;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof local;
    u_long on = 1;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        ::connect(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ioctlsocket(s, FIONBIO, &on) != 0) {
        closesocket(s);
        return;
    }
    state_->wakeSocket = s;
}

SocketPoller::~SocketPoller() {
    if (state_->wakeSocket != INVALID_SOCKET) closesocket(state_->wakeSocket);
}

bool SocketPoller::valid() const { return state_->wakeSocket != INVALID_SOCKET; }

void SocketPoller::wake() {
    if (state_->wakeSocket == INVALID_SOCKET) return;
    const char byte = 1;
    ::send(state_->wakeSocket, &byte, 1, 0);
}

bool SocketPoller::wait(std::vector<PollItem>& items, std::uint32_t timeoutMs) {
    fd_set& readSet = state_->readSet;
    fd_set& writeSet = state_->writeSet;
    fd_set& errorSet = state_->errorSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&errorSet);
    if (state_->wakeSocket != INVALID_SOCKET) FD_SET(state_->wakeSocket, &readSet);
    const std::size_t count = items.size() < kMaxItems ? items.size() : kMaxItems;
    for (std::size_t i = 0; i < count; ++i) {
        const SOCKET s = static_cast<SOCKET>(items[i].socket);
        if (items[i].wantRead) FD_SET(s, &readSet);
        if (items[i].wantWrite) FD_SET(s, &writeSet);
        FD_SET(s, &errorSet);
    }
    for (PollItem& item : items) item.readable = item.writable = false;

    timeval timeout;
    timeout.tv_sec = static_cast<long>(timeoutMs / 1000);
    timeout.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
    // select() on empty sets fails at once on Windows; the wake socket keeps
    // them from being empty whenever it exists.
    if (readSet.fd_count == 0 && writeSet.fd_count == 0) {
        Sleep(timeoutMs == kForever ? 1000 : timeoutMs);
        return false;
    }
    const int ready =
        ::select(0, &readSet, &writeSet, &errorSet, timeoutMs == kForever ? nullptr : &timeout);
    if (ready == SOCKET_ERROR || ready == 0) return false;

    for (std::size_t i = 0; i < count; ++i) {
        const SOCKET s = static_cast<SOCKET>(items[i].socket);
        const bool failed = FD_ISSET(s, &errorSet) != 0;
        items[i].readable = FD_ISSET(s, &readSet) != 0 || failed;
        items[i].writable = FD_ISSET(s, &writeSet) != 0 || failed;
    }
    bool woken = false;
    if (state_->wakeSocket != INVALID_SOCKET && FD_ISSET(state_->wakeSocket, &readSet)) {
        char drain[64];
        while (::recv(state_->wakeSocket, drain, sizeof drain, 0) > 0) woken = true;
    }
    return woken;
}

}  // namespace platform
