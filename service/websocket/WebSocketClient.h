#pragma once
// One connection to a WebSocket listener, from its first byte to its end:
// the opening handshake, the open stream (bundles out, client frames read
// and dropped, pings and closes answered) and the orderly end.
//
// Threading: whoever holds the hub's clients lock (its own thread, or the
// touch path writing a bundle while the hub sleeps). Every socket call is
// non-blocking; the client keeps what could not be written yet and writes on
// when the hub says the socket takes more.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/TcpSocket.h"
#include "service/websocket/WebSocketFrame.h"

namespace vexitra {
namespace websocket {

class CursorMirror;

using SharedFrame = std::shared_ptr<const std::vector<std::uint8_t>>;

class WebSocketClient : private FrameReader::Handler {
public:
    enum class Phase {
        Handshake,  // reading the request head
        Open,       // the stream runs
        Flushing,   // the last answer (an HTTP refusal or a close frame) is going out
        Lingering,  // our side has ended; waiting for the client to close
        Done,       // to be dropped
    };

    // What a read led to, for the console.
    enum class Event {
        None,
        Opened,           // handshake done, stream started
        Refused,          // answered 503: the port has its clients
        BadRequest,       // answered 400 (or 426 for another protocol version)
        HeadTooLarge,     // request head over the limit: closed
        ProtocolError,    // a bad frame: close 1002 sent
        ClosedByClient,   // the client's close frame, answered
        Gone,             // the connection ended or broke
    };

    // What the port offers a client whose handshake completes now.
    struct PortView {
        bool full;                   // the port has its maximum of open clients
        const CursorMirror& mirror;  // for the catch-up bundle
    };

    WebSocketClient(std::unique_ptr<platform::TcpConnection> connection, std::uint64_t nowMs);
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    Phase phase() const { return phase_; }
    const std::string& peer() const { return connection_->peer(); }
    platform::NativeSocket socket() const { return connection_->native(); }
    std::uint64_t acceptedMs() const { return acceptedMs_; }

    // Reads what has arrived and acts on it.
    Event readAvailable(std::uint64_t nowMs, const PortView& port);
    // Queues a stream frame (open clients only). At the queue limit the oldest
    // waiting frame makes room; answers true when one was dropped.
    bool enqueue(const SharedFrame& frame, std::size_t limit, std::uint64_t nowMs);
    // Writes as much of the waiting output as the socket takes now.
    void flush(std::uint64_t nowMs);

    bool hasOutput() const { return current_ || !urgent_.empty() || !stream_.empty(); }
    // False once the client has ended its side: nothing more to read.
    bool wantsRead() const { return !readEnded_; }
    // When output last moved, or the output was last empty.
    std::uint64_t lastProgressMs() const { return lastProgressMs_; }
    // When a lingering client is closed regardless.
    std::uint64_t lingerUntilMs() const { return lingerUntilMs_; }

    // Drops the connection at once with a reset (time-outs, a client that
    // does not read): what it has not taken is discarded.
    void abort();
    // Linger this long after the last answer has gone.
    void setLinger(std::uint64_t lingerMs) { lingerMs_ = lingerMs; }

private:
    void onPing(const std::uint8_t* payload, std::size_t size) override;
    void onClose(const std::uint8_t* payload, std::size_t size) override;

    Event handleHead(std::uint64_t nowMs, const PortView& port);
    void answerAndEnd(const std::string& response);
    void closeWith(std::vector<std::uint8_t> closeFrame);
    void pushUrgent(std::vector<std::uint8_t> bytes);
    // Drops the first sent bytes of the waiting output, in the order it goes out.
    void consume(std::size_t sent);

    std::unique_ptr<platform::TcpConnection> connection_;
    Phase phase_ = Phase::Handshake;
    std::uint64_t acceptedMs_;
    std::uint64_t lastProgressMs_;
    std::uint64_t lingerUntilMs_ = 0;
    std::uint64_t lingerMs_ = 2000;
    std::string head_;
    FrameReader reader_;
    bool closeReceived_ = false;
    bool readEnded_ = false;
    // Output: the frame being written, then answers of our own (handshake,
    // pongs, close), then the stream.
    SharedFrame current_;
    std::size_t currentOffset_ = 0;
    std::deque<SharedFrame> urgent_;
    std::deque<SharedFrame> stream_;
};

}  // namespace websocket
}  // namespace vexitra
