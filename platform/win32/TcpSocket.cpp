/*
 * Wraps IPv4 TCP sockets of Windows Sockets as connections and a listener. Both ways of opening go
 * through prepareAddress(), which starts the library and checks the address before any socket is
 * made. TcpListener::accept() and TcpConnection::connect() each yield a connection that owns its
 * socket and closes it on destruction. Transfers report Done, WouldBlock, Closed or Failed, and
 * the byte count is 0 unless something was moved.
 */
#include "platform/TcpSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/Winsock.h"

namespace platform {

namespace {

SOCKET handle(NativeSocket socket) { return static_cast<SOCKET>(socket); }

std::string peerText(const sockaddr_in& address) {
    const unsigned long a = ntohl(address.sin_addr.s_addr);
    return std::to_string((a >> 24) & 0xff) + "." + std::to_string((a >> 16) & 0xff) + "." +
           std::to_string((a >> 8) & 0xff) + "." + std::to_string(a & 0xff) + ":" +
           std::to_string(ntohs(address.sin_port));
}

// Starts Windows Sockets and makes address:port a socket address: 0 when
// both went well, the error number otherwise. A listener may ask for port 0
// (any free port), a connection may not.
int prepareAddress(const std::string& address, int port, int lowestPort, sockaddr_in& out) {
    if (!win32::startWinsock()) return WSANOTINITIALISED;
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<u_short>(port));
    // The range is checked on the int, because the cast above wraps: 70000 would become port 4464.
    // inet_pton takes dotted IPv4 only, so a host name ends as WSAEINVAL.
    const bool valid = port >= lowestPort && port <= 65535 &&
                       inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
    return valid ? 0 : WSAEINVAL;
}

bool setNonBlocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

}  // namespace

TcpConnection::TcpConnection(NativeSocket socket, std::string peer, Waiting waiting)
    : socket_(socket), peer_(std::move(peer)), waiting_(waiting) {}

TcpConnection::~TcpConnection() { closesocket(handle(socket_)); }

// Done may cover only part of the data: sent tells how much the system took, and the rest needs
// another call. The cap of 0x40000000 keeps the length within an int.
IoStatus TcpConnection::send(const void* data, std::size_t size, std::size_t& sent) {
    sent = 0;
    if (size == 0) return IoStatus::Done;
    const int chunk = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
    const int n = ::send(handle(socket_), static_cast<const char*>(data), chunk, 0);
    if (n != SOCKET_ERROR) {
        sent = static_cast<std::size_t>(n);
        return IoStatus::Done;
    }
    return WSAGetLastError() == WSAEWOULDBLOCK ? IoStatus::WouldBlock : IoStatus::Failed;
}

// Under Wine each socket call is a round trip to the Wine server, however
// many buffers it carries: a client that has fallen behind catches up in one.
IoStatus TcpConnection::send(const SendPiece* pieces, std::size_t count, std::size_t& sent) {
    sent = 0;
    WSABUF buffers[kMaxSendPieces];
    DWORD used = 0;
    // What one call may carry, so that the count sent fits its DWORD.
    constexpr std::size_t kLimit = 0x40000000u;
    std::size_t total = 0;
    // Takes pieces in order until the buffers, the pieces or the limit run out. With pieces of
    // 0x30000000 and 0x20000000 bytes, the second is cut to 0x10000000 and the total stops at the
    // limit. Empty pieces use up no buffer.
    for (std::size_t i = 0; i < count && used < kMaxSendPieces && total < kLimit; ++i) {
        if (pieces[i].size == 0) continue;
        const std::size_t take = pieces[i].size < kLimit - total ? pieces[i].size : kLimit - total;
        buffers[used].buf = static_cast<char*>(const_cast<void*>(pieces[i].data));
        buffers[used].len = static_cast<ULONG>(take);
        total += take;
        ++used;
    }
    // Nothing but empty pieces: done without a system call, as in the single-buffer send.
    if (used == 0) return IoStatus::Done;
    DWORD n = 0;
    if (WSASend(handle(socket_), buffers, used, &n, 0, nullptr, nullptr) == 0) {
        sent = n;
        return IoStatus::Done;
    }
    return WSAGetLastError() == WSAEWOULDBLOCK ? IoStatus::WouldBlock : IoStatus::Failed;
}

IoStatus TcpConnection::receive(void* buffer, std::size_t size, std::size_t& received) {
    received = 0;
    const int chunk = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
    const int n = ::recv(handle(socket_), static_cast<char*>(buffer), chunk, 0);
    if (n > 0) {
        received = static_cast<std::size_t>(n);
        return IoStatus::Done;
    }
    // recv gives 0 when the peer has finished sending, but also when asked for no bytes; only the
    // first means closed.
    if (n == 0) return size == 0 ? IoStatus::Done : IoStatus::Closed;
    return WSAGetLastError() == WSAEWOULDBLOCK ? IoStatus::WouldBlock : IoStatus::Failed;
}

std::unique_ptr<TcpConnection> TcpConnection::connect(const std::string& address, int port,
                                                      int& errorCode, Waiting waiting) {
    sockaddr_in remote;
    errorCode = prepareAddress(address, port, 1, remote);
    if (errorCode != 0) return nullptr;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        errorCode = WSAGetLastError();
        return nullptr;
    }
    // Connects while the socket still blocks, so success or failure is known here; a non-blocking
    // connect would report WSAEWOULDBLOCK instead. The mode is switched only afterwards, if asked
    // for.
    if (::connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0 ||
        (waiting == Waiting::No && !setNonBlocking(s))) {
        // Saved before closesocket(), which may change the last error.
        errorCode = WSAGetLastError();
        closesocket(s);
        return nullptr;
    }
    // Small writes go out at once instead of waiting to be joined with later ones. The result is
    // not checked: the connection works without it.
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return std::make_unique<TcpConnection>(static_cast<NativeSocket>(s), peerText(remote),
                                           waiting);
}

// Ends only the sending direction: the peer reads what was queued and then the end, while
// receive() goes on working.
void TcpConnection::shutdownSend() { ::shutdown(handle(socket_), SD_SEND); }

// Lingering for zero seconds makes the later closesocket() drop unsent data and reset the
// connection. Nothing happens until the destructor closes the socket.
void TcpConnection::resetOnClose() {
    linger now{};
    now.l_onoff = 1;
    now.l_linger = 0;
    setsockopt(handle(socket_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now),
               sizeof now);
}

std::unique_ptr<TcpListener> TcpListener::open(const std::string& address, int port,
                                               int& errorCode) {
    sockaddr_in local;
    errorCode = prepareAddress(address, port, 0, local);
    if (errorCode != 0) return nullptr;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        errorCode = WSAGetLastError();
        return nullptr;
    }
    // Without this, a program that binds the same port with SO_REUSEADDR
    // could take the clients over. Not every Windows (nor Wine) knows it;
    // the listener works without.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    // Non-blocking from the start, so accept() returns at once when nobody waits.
    if (!setNonBlocking(s) || ::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(s, SOMAXCONN) != 0) {
        errorCode = WSAGetLastError();
        closesocket(s);
        return nullptr;
    }
    // Asks for the port really bound: with port 0 the system picks one, and the listener must
    // report that number.
    sockaddr_in bound{};
    int length = sizeof bound;
    getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
    return std::unique_ptr<TcpListener>(
        new TcpListener(static_cast<NativeSocket>(s), ntohs(bound.sin_port)));
}

TcpListener::~TcpListener() { closesocket(handle(socket_)); }

std::unique_ptr<TcpConnection> TcpListener::accept(int sendBufferBytes, int* errorCode) {
    // The pointer may be null. Otherwise it is cleared first, so no error from an earlier call
    // remains.
    if (errorCode != nullptr) *errorCode = 0;
    sockaddr_in remote{};
    int length = sizeof remote;
    const SOCKET s = ::accept(handle(socket_), reinterpret_cast<sockaddr*>(&remote), &length);
    if (s == INVALID_SOCKET) {
        const int error = WSAGetLastError();
        // A peer that gave up before it was taken is nobody waiting, too.
        if (errorCode != nullptr && error != WSAEWOULDBLOCK && error != WSAECONNRESET &&
            error != WSAEINTR)
            *errorCode = error;
        return nullptr;
    }
    // Accepted sockets inherit non-blocking mode on Windows; set it anyway so
    // that nothing depends on that.
    if (!setNonBlocking(s)) {
        closesocket(s);
        return nullptr;
    }
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    // Zero or less leaves the system's own send buffer size in place.
    if (sendBufferBytes > 0)
        setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBufferBytes),
                   sizeof sendBufferBytes);
    return std::make_unique<TcpConnection>(static_cast<NativeSocket>(s), peerText(remote));
}

}  // namespace platform
