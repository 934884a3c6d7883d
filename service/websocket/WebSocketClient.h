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
struct OriginRules;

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
        Forbidden,        // answered 403: a page or host the rules refuse (refusal() says which)
        Answered,         // a plain HTTP request answered (httpStatus(): 200, 404 or 405)
        BadRequest,       // answered 400
        WrongVersion,     // answered 426: an upgrade to another protocol version
        HeadTooLarge,     // request head over the limit: closed
        ProtocolError,    // a bad frame or close status: close 1002 sent
        ClosedByClient,   // the client's close frame, answered
        Gone,             // the connection ended or broke
    };

    // What the port offers a client whose handshake completes now.
    struct PortView {
        bool full;                   // the port has its maximum of open clients
        const CursorMirror& mirror;  // for the catch-up bundle
        const OriginRules& origins;  // who may connect
    };

    // How much stream output a client may have waiting.
    struct QueueLimit {
        std::size_t bundles;
        std::size_t bytes;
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
    // Queues a stream frame (open clients only). At either limit the oldest
    // waiting frames make room (the newest is always kept: it carries the
    // present), and the client is not read until its queue has drained, so
    // that a client cannot make its own queue grow with requests for
    // answers. Answers how many frames were dropped.
    // A client held back (see heldBack()) takes nothing yet.
    std::size_t enqueue(const SharedFrame& frame, const QueueLimit& limit, std::uint64_t nowMs);
    // Open, but not caught up yet: it came while the port was between the
    // bundles of one frame, and gets its catch-up and the stream from the
    // next whole frame on (catchUp()).
    bool heldBack() const { return heldBack_ && phase_ == Phase::Open; }
    // The catch-up of a client held back, made once the frame had passed;
    // the stream follows it.
    void catchUp(const SharedFrame& bundle);
    // The port goes: what is queued goes out, then a close (1001), and the
    // connection ends.
    void goAway();
    // Writes as much of the waiting output as the socket takes now.
    void flush(std::uint64_t nowMs);

    bool hasOutput() const { return current_ || !urgent_.empty() || pong_ || !stream_.empty(); }
    // False once the client has ended its side (nothing more to read), while
    // its queue is over its limit, and while a pong waits that its socket
    // did not take: a client that pings without reading is left to its own
    // full socket rather than read on.
    bool wantsRead() const { return !readEnded_ && !overflowed_ && !pong_; }
    // When a whole frame last went out while no bundle was being dropped
    // for the client, or the output was last empty: a client that takes a
    // few bytes now and then, or takes bundles more slowly than they come,
    // does not count as reading.
    std::uint64_t lastProgressMs() const { return lastProgressMs_; }
    // The bytes of stream output waiting.
    std::size_t queuedBytes() const { return queuedBytes_; }
    // What a Forbidden event refused: "origin X" or "host X", as sent.
    const std::string& refusal() const { return refusal_; }
    int httpStatus() const { return httpStatus_; }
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
    // Drops the first sent bytes of the waiting output, in the order it goes
    // out; answers how many frames were finished.
    std::size_t consume(std::size_t sent);
    void popStream();

    std::unique_ptr<platform::TcpConnection> connection_;
    Phase phase_ = Phase::Handshake;
    std::uint64_t acceptedMs_;
    std::uint64_t lastProgressMs_;
    std::uint64_t lingerUntilMs_ = 0;
    std::uint64_t lingerMs_ = 2000;
    std::string head_;
    FrameReader reader_;
    bool closeReceived_ = false;
    bool closeInvalid_ = false;
    bool readEnded_ = false;
    bool overflowed_ = false;
    bool heldBack_ = false;
    std::string refusal_;
    int httpStatus_ = 0;
    // Output: the frame being written, then answers of our own (handshake,
    // catch-up, close), then the one pong waiting (a newer ping replaces
    // it, as the protocol allows), then the stream.
    SharedFrame current_;
    std::size_t currentOffset_ = 0;
    std::deque<SharedFrame> urgent_;
    SharedFrame pong_;
    std::deque<SharedFrame> stream_;
    std::size_t queuedBytes_ = 0;
};

}  // namespace websocket
}  // namespace vexitra
