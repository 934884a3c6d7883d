#pragma once
// The WebSocket carriage of the TUIO bundles: one listener per TUIO port, on
// the same port number over TCP, and every bundle that port sends over UDP
// going, unchanged, as one binary message to each of its clients. A client
// that connects first gets the present (a catch-up bundle, see CursorMirror),
// then the stream; one that connects between the bundles of a TUIO 2.0 frame
// split over several datagrams gets both from the end of that frame on.
//
// Threading: the hub runs two threads of its own. One does every socket
// call after the bind but the writing of bundles: accepting, handshakes,
// reading, and writing on whatever a socket did not take at once; the other,
// the writer, writes the bundles handed over to it. The touch path writes a
// bundle to the clients itself (non-blocking, never waiting for the hub's
// lock) when the hub's thread sleeps, the port has few clients and none has
// output waiting; otherwise it copies the bundle into a hand-over queue (a
// short lock, never held across a socket call) for the writer. Each
// client has a bounded queue; a client that does not read loses bundles
// (counted, told on the console at most once a second) and is closed once
// it has taken no whole bundle for a while. The UDP output and the other
// clients never wait for it.
//
// Who may connect: programs, pages from this machine and the origins the
// operator names (see OriginPolicy). A plain GET of "/" gets the live touch
// page. Nothing a client sends can make the hub grow without bound, keep
// other clients out, or flood the console.
//
// Ports come and go: openPort() binds a listener and answers its handle;
// destroying the handle closes the listener, and its clients get what was
// published before, then a close. The hub must outlive nothing: handles may
// outlive it (they then publish into nothing).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vexitra {
namespace websocket {

struct HubLimits {
    // Open clients per port; the next one is answered 503.
    std::size_t maxClients = 64;
    // Connections per port still in their handshake; at the limit the oldest
    // is closed to make room for the newcomer, so that silent connections
    // cannot keep everyone else out.
    std::size_t maxHandshakes = 64;
    // Connections per port in any phase (handshake, open, answered and
    // lingering); one over it makes the oldest lingering one go, or is
    // closed at once when none lingers.
    std::size_t maxConnections = 160;
    // Bundles waiting per client; at the limit the oldest is dropped.
    std::size_t clientQueueBundles = 256;
    // Bytes of bundles waiting per client, the same way.
    std::size_t clientQueueBytes = 1024 * 1024;
    // Bundles handed over by the touch path and not yet taken by the hub; at
    // the limit the oldest is dropped.
    std::size_t handOverBundles = 4096;
    // Up to this many open clients on a port, the touch path writes each
    // bundle to them itself (non-blocking) while the hub's thread sleeps;
    // with more, the hub's writer thread does (a wake-up costs more than a
    // few writes, most of all under Wine; many writes would hold up the
    // touch path).
    std::size_t directWriteClients = 4;
    std::uint64_t handshakeTimeoutMs = 5000;
    // A client with output waiting that takes none of it for this long is closed.
    std::uint64_t stallTimeoutMs = 10000;
    // Lines a client can provoke (and drop counts) are told at most once
    // this often per kind; the rest are counted.
    std::uint64_t dropReportMs = 1000;
    // After a failed accept (out of descriptors, say), the listener rests
    // this long before it tries again, rather than spin on a listener that
    // stays ready.
    std::uint64_t acceptBackoffMs = 200;
    // After the service has said its last word, how long it waits for the
    // client to close before it closes the socket itself.
    std::uint64_t lingerMs = 2000;
    // The send buffer of each connection: bounds what the system keeps for a
    // client that does not read, so that the stall is seen soon.
    int sendBufferBytes = 64 * 1024;
    // Origins of web pages allowed to connect besides those of this machine
    // (see OriginPolicy): canonical origins, "null", or "*" for all.
    std::vector<std::string> allowedOrigins;
};

class WebSocketPort;

class WebSocketHub {
public:
    using Log = std::function<void(const std::string& line)>;
    using Clock = std::function<std::uint64_t()>;

    // Starts the hub's thread. Listeners bind to bindAddress (dotted IPv4);
    // bound to a loopback address, they also want a loopback Host header.
    // Defaults: lines go to standard output, the system's millisecond tick.
    explicit WebSocketHub(std::string bindAddress, HubLimits limits = {}, Log log = {},
                          Clock clockMs = {});
    // Stops the thread and closes every socket.
    ~WebSocketHub();
    WebSocketHub(const WebSocketHub&) = delete;
    WebSocketHub& operator=(const WebSocketHub&) = delete;

    // Any thread. Binds a listener on the port (0: any free port, for tests)
    // and tells the console either way; null when the port cannot be bound.
    std::unique_ptr<WebSocketPort> openPort(int port);
    // Any thread: waits until the hub's thread has taken up the ports opened
    // and closed so far (a closed port's clients closed), at most timeoutMs.
    // True when it has.
    bool settle(std::uint32_t timeoutMs);

    struct Core;

private:
    std::shared_ptr<Core> core_;
    std::thread thread_;
    std::thread writer_;
};

class WebSocketPort {
public:
    WebSocketPort(std::shared_ptr<WebSocketHub::Core> core, int id, int port);
    // Closes the listener and all its clients (done by the hub's thread soon after).
    ~WebSocketPort();
    WebSocketPort(const WebSocketPort&) = delete;
    WebSocketPort& operator=(const WebSocketPort&) = delete;

    // The TCP port listened on.
    int port() const { return port_; }

    // The touch path: queues one OSC packet for every client of this port.
    // Copies the bytes; never waits for a socket. Never throws.
    void publish(const char* data, std::size_t size) noexcept;

private:
    std::shared_ptr<WebSocketHub::Core> core_;
    int id_;
    int port_;
};

}  // namespace websocket
}  // namespace vexitra
