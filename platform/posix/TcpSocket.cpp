/*
 * Wraps IPv4 TCP sockets: a listener that accepts without blocking, and connections made by
 * accept() or connect(). send() and receive() turn the system's results into a status and report
 * the byte count separately; the connection's Waiting mode picks the flags that decide whether a
 * call may block. Each object owns its socket and closes it on destruction. connect() and open()
 * return null on failure, with an errno value in errorCode.
 */
#include "platform/TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform {

namespace {

int fd(NativeSocket socket) { return static_cast<int>(socket); }

std::string peerText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// address:port as a socket address; false when either is no good. A
// listener may ask for port 0 (any free port), a connection may not.
bool ipv4Address(const std::string& address, int port, int lowestPort, sockaddr_in& out) {
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    // A port out of range is cut to 16 bits here (65536 becomes 0), so out is meaningful only when
    // the function returns true.
    out.sin_port = htons(static_cast<std::uint16_t>(port));
    return port >= lowestPort && port <= 65535 &&
           inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

// EINTR belongs here too: a call broken off by a signal moved no data and can simply be repeated.
bool transient(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

TcpConnection::TcpConnection(NativeSocket socket, std::string peer, Waiting waiting)
    : socket_(socket), peer_(std::move(peer)), waiting_(waiting) {}

TcpConnection::~TcpConnection() { ::close(fd(socket_)); }

IoStatus TcpConnection::send(const void* data, std::size_t size, std::size_t& sent) {
    sent = 0;
    if (size == 0) return IoStatus::Done;
    // MSG_NOSIGNAL makes sending to a closed peer fail with EPIPE instead of raising SIGPIPE,
    // which by default ends the process.
    const int flags = waiting_ == Waiting::Yes ? MSG_NOSIGNAL : MSG_NOSIGNAL | MSG_DONTWAIT;
    const ssize_t n = ::send(fd(socket_), data, size, flags);
    if (n >= 0) {
        // May be less than size; the caller goes on from there.
        sent = static_cast<std::size_t>(n);
        return IoStatus::Done;
    }
    return transient(errno) ? IoStatus::WouldBlock : IoStatus::Failed;
}

IoStatus TcpConnection::send(const SendPiece* pieces, std::size_t count, std::size_t& sent) {
    sent = 0;
    iovec vector[kMaxSendPieces];
    std::size_t used = 0;
    // Empty pieces take no slot, and those past kMaxSendPieces are left for a later call. The byte
    // count runs over the pieces in order: with sizes 10, 0 and 20, a result of 15 ends 5 bytes
    // into the third.
    for (std::size_t i = 0; i < count && used < kMaxSendPieces; ++i) {
        if (pieces[i].size == 0) continue;
        vector[used].iov_base = const_cast<void*>(pieces[i].data);
        vector[used].iov_len = pieces[i].size;
        ++used;
    }
    if (used == 0) return IoStatus::Done;
    msghdr message{};
    message.msg_iov = vector;
    message.msg_iovlen = used;
    const int flags = waiting_ == Waiting::Yes ? MSG_NOSIGNAL : MSG_NOSIGNAL | MSG_DONTWAIT;
    const ssize_t n = ::sendmsg(fd(socket_), &message, flags);
    if (n >= 0) {
        sent = static_cast<std::size_t>(n);
        return IoStatus::Done;
    }
    return transient(errno) ? IoStatus::WouldBlock : IoStatus::Failed;
}

IoStatus TcpConnection::receive(void* buffer, std::size_t size, std::size_t& received) {
    received = 0;
    const ssize_t n =
        ::recv(fd(socket_), buffer, size, waiting_ == Waiting::Yes ? 0 : MSG_DONTWAIT);
    if (n > 0) {
        received = static_cast<std::size_t>(n);
        return IoStatus::Done;
    }
    // recv() returns 0 when the peer has ended its stream, but also for a zero-length buffer,
    // which must not pass for a close.
    if (n == 0) return size == 0 ? IoStatus::Done : IoStatus::Closed;
    return transient(errno) ? IoStatus::WouldBlock : IoStatus::Failed;
}

std::unique_ptr<TcpConnection> TcpConnection::connect(const std::string& address, int port,
                                                      int& errorCode, Waiting waiting) {
    errorCode = 0;
    sockaddr_in remote;
    if (!ipv4Address(address, port, 1, remote)) {
        errorCode = EINVAL;
        return nullptr;
    }
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0 || ::connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        // Saved before close(), which may change errno.
        errorCode = errno;
        if (s >= 0) ::close(s);
        return nullptr;
    }
    // Set only after connect(), which therefore waits for its outcome instead of returning
    // EINPROGRESS.
    if (waiting == Waiting::No) ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return std::make_unique<TcpConnection>(static_cast<NativeSocket>(s), peerText(remote),
                                           waiting);
}

// Closes only the sending direction: the peer sees the end of the stream, while receive() still
// works.
void TcpConnection::shutdownSend() { ::shutdown(fd(socket_), SHUT_WR); }

// Lingering switched on with a time of zero makes the later close() reset the connection and
// discard unsent data.
void TcpConnection::resetOnClose() {
    linger now{};
    now.l_onoff = 1;
    now.l_linger = 0;
    ::setsockopt(fd(socket_), SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

std::unique_ptr<TcpListener> TcpListener::open(const std::string& address, int port,
                                               int& errorCode) {
    errorCode = 0;
    sockaddr_in local;
    if (!ipv4Address(address, port, 0, local)) {
        errorCode = EINVAL;
        return nullptr;
    }
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        errorCode = errno;
        return nullptr;
    }
    // A restarted service gets its port back while old connections linger.
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(s, SOMAXCONN) != 0) {
        errorCode = errno;
        ::close(s);
        return nullptr;
    }
    // Port 0 lets the system choose, so the port really bound is asked for.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
    return std::unique_ptr<TcpListener>(
        new TcpListener(static_cast<NativeSocket>(s), ntohs(bound.sin_port)));
}

TcpListener::~TcpListener() { ::close(fd(socket_)); }

// Null with an error code of 0 means nobody is waiting; other failures put errno there if the
// caller passed a pointer.
std::unique_ptr<TcpConnection> TcpListener::accept(int sendBufferBytes, int* errorCode) {
    if (errorCode != nullptr) *errorCode = 0;
    sockaddr_in remote{};
    socklen_t length = sizeof remote;
    const int s = ::accept4(fd(socket_), reinterpret_cast<sockaddr*>(&remote), &length,
                            SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s < 0) {
        // A peer that gave up before it was taken is nobody waiting, too.
        if (errorCode != nullptr && !transient(errno) && errno != ECONNABORTED)
            *errorCode = errno;
        return nullptr;
    }
    const int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (sendBufferBytes > 0)
        ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
    return std::make_unique<TcpConnection>(static_cast<NativeSocket>(s), peerText(remote));
}

}  // namespace platform
