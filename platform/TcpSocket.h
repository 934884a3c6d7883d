#pragma once
// Non-blocking TCP for servers: a listening socket and the connections it
// accepts. Nothing here ever waits; SocketPoller says when to try again. (A
// client connection made blocking, for a test or benchmark that reads on a
// thread of its own, is the one exception.)
//
// Ownership: each object owns its socket and closes it on destruction;
// neither can be copied. Threading: an object is used by one thread at a
// time. Failures are answered as values, never thrown.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A socket handle as the system knows it (a descriptor or a SOCKET), wide
// enough for both; only SocketPoller looks at it.
using NativeSocket = std::uintptr_t;

enum class IoStatus {
    Done,        // some bytes moved (the count says how many)
    WouldBlock,  // nothing can move now; try again when the poller says so
    Closed,      // the peer has closed its side (receive only)
    Failed,      // the connection is broken
};

// One piece of a gathered send.
struct SendPiece {
    const void* data;
    std::size_t size;
};

enum class Waiting {
    No,   // calls answer WouldBlock rather than wait
    Yes,  // send() and receive() wait until they can move something
};

class TcpConnection {
public:
    // Takes ownership of an open, connected socket, non-blocking unless
    // waiting says otherwise. Made by TcpListener::accept() and connect().
    TcpConnection(NativeSocket socket, std::string peer, Waiting waiting = Waiting::No);

    // A client's connection to address:port (dotted IPv4), for tests and
    // benchmarks: connects blocking, then (by default) turns non-blocking,
    // with Nagle's delay off. Null on failure, errorCode then holds the
    // system's error.
    static std::unique_ptr<TcpConnection> connect(const std::string& address, int port,
                                                  int& errorCode,
                                                  Waiting waiting = Waiting::No);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Hands as much of data[0..size) to the system as it takes now; sent
    // says how much. A broken connection answers Failed, never a signal.
    IoStatus send(const void* data, std::size_t size, std::size_t& sent);
    // The same for pieces[0..count) one after another, in one system call:
    // sent counts the bytes taken from the start of the first piece on. At
    // most kMaxSendPieces are looked at.
    static constexpr std::size_t kMaxSendPieces = 64;
    IoStatus send(const SendPiece* pieces, std::size_t count, std::size_t& sent);
    // Takes what has arrived, up to size bytes.
    IoStatus receive(void* buffer, std::size_t size, std::size_t& received);
    // Sends the end of the stream after what is already handed over.
    void shutdownSend();
    // Makes the close a reset that discards whatever has not been sent: for
    // a peer that does not read, whose connection would otherwise linger
    // until the system gives up on it.
    void resetOnClose();

    // "address:port" of the other side.
    const std::string& peer() const { return peer_; }
    NativeSocket native() const { return socket_; }

private:
    NativeSocket socket_;
    std::string peer_;
    Waiting waiting_;
};

class TcpListener {
public:
    // Binds to address (dotted IPv4) and port (0: any free port) and listens.
    // Null when that fails; errorCode then holds the system's error number.
    // On Windows the port is taken exclusively, so that no other program can
    // bind it too and take over the clients.
    static std::unique_ptr<TcpListener> open(const std::string& address, int port,
                                             int& errorCode);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // The next connection waiting to be accepted, made non-blocking, with
    // Nagle's delay off (every message is one write and should leave at once)
    // and a send buffer of sendBufferBytes (0: the system's), so that a peer
    // that stops reading is noticed after that much. Null when nobody is
    // waiting or the accept failed; errorCode (when given) then holds 0 or
    // the system's error. A failure such as running out of descriptors
    // leaves the connection waiting, so the listener stays ready: the
    // caller has to wait before it tries again.
    std::unique_ptr<TcpConnection> accept(int sendBufferBytes, int* errorCode = nullptr);

    // The port actually bound.
    int port() const { return port_; }
    NativeSocket native() const { return socket_; }

private:
    TcpListener(NativeSocket socket, int port) : socket_(socket), port_(port) {}
    NativeSocket socket_;
    int port_;
};

}  // namespace platform
