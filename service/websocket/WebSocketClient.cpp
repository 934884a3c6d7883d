#include "service/websocket/WebSocketClient.h"

#include "service/websocket/CursorMirror.h"
#include "service/websocket/WebSocketHandshake.h"

namespace vexitra {
namespace websocket {

namespace {

SharedFrame share(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Reads per call at most this much, so that one busy client cannot keep the
// hub's thread from the others.
constexpr int kReadsPerCall = 16;

}  // namespace

WebSocketClient::WebSocketClient(std::unique_ptr<platform::TcpConnection> connection,
                                 std::uint64_t nowMs)
    : connection_(std::move(connection)), acceptedMs_(nowMs), lastProgressMs_(nowMs) {}

void WebSocketClient::abort() {
    connection_->resetOnClose();
    phase_ = Phase::Done;
}

void WebSocketClient::pushUrgent(std::vector<std::uint8_t> bytes) {
    urgent_.push_back(share(std::move(bytes)));
}

void WebSocketClient::answerAndEnd(const std::string& response) {
    pushUrgent(bytesOf(response));
    phase_ = Phase::Flushing;
}

void WebSocketClient::closeWith(std::vector<std::uint8_t> closeFrame) {
    // No more stream after a close frame; a frame half written is finished
    // first, or the close would land inside it.
    stream_.clear();
    pushUrgent(std::move(closeFrame));
    phase_ = Phase::Flushing;
}

void WebSocketClient::onPing(const std::uint8_t* payload, std::size_t size) {
    pushUrgent(makeFrame(Opcode::Pong, payload, size));
}

void WebSocketClient::onClose(const std::uint8_t* payload, std::size_t size) {
    closeReceived_ = true;
    // The answer repeats the client's status, as the protocol suggests.
    closeWith(makeFrame(Opcode::Close, payload, size >= 2 ? 2 : 0));
}

WebSocketClient::Event WebSocketClient::handleHead(std::uint64_t nowMs, const PortView& port) {
    const std::size_t end = findRequestHeadEnd(head_.data(), head_.size());
    if (end == 0 || end > kMaxRequestHead) {
        if (head_.size() < kMaxRequestHead) return Event::None;
        phase_ = Phase::Done;
        return Event::HeadTooLarge;
    }
    const UpgradeRequest request = parseUpgradeRequest(head_.data(), end);
    if (request.verdict == UpgradeRequest::Verdict::BadRequest) {
        answerAndEnd(badRequestResponse());
        return Event::BadRequest;
    }
    if (request.verdict == UpgradeRequest::Verdict::WrongVersion) {
        answerAndEnd(upgradeRequiredResponse());
        return Event::BadRequest;
    }
    const std::string accept = acceptValueFor(request.key);
    if (port.full || accept.empty()) {
        answerAndEnd(serviceUnavailableResponse());
        return Event::Refused;
    }
    pushUrgent(bytesOf(switchingProtocolsResponse(accept)));
    const std::vector<char> catchUp = port.mirror.catchUpBundle();
    pushUrgent(makeFrame(Opcode::Binary, catchUp.data(), catchUp.size()));
    phase_ = Phase::Open;
    lastProgressMs_ = nowMs;

    // Frames the client sent right behind its request.
    const std::string rest = head_.substr(end);
    head_.clear();
    head_.shrink_to_fit();
    if (!rest.empty() &&
        !reader_.feed(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size(), *this)) {
        closeWith(makeCloseFrame(kCloseProtocolError));
        return Event::ProtocolError;
    }
    return Event::Opened;
}

WebSocketClient::Event WebSocketClient::readAvailable(std::uint64_t nowMs, const PortView& port) {
    std::uint8_t buffer[4096];
    Event event = Event::None;
    for (int round = 0; round < kReadsPerCall && phase_ != Phase::Done; ++round) {
        // A head is read no further than its limit (plus one byte, to know).
        std::size_t want = sizeof buffer;
        if (phase_ == Phase::Handshake && kMaxRequestHead + 1 - head_.size() < want)
            want = kMaxRequestHead + 1 - head_.size();
        std::size_t got = 0;
        const platform::IoStatus status = connection_->receive(buffer, want, got);
        if (status == platform::IoStatus::WouldBlock) break;
        if (status == platform::IoStatus::Closed && phase_ == Phase::Flushing) {
            // A client may end its side right after its request: our
            // answer still goes out before the connection ends.
            readEnded_ = true;
            return event;
        }
        if (status != platform::IoStatus::Done) {
            phase_ = Phase::Done;
            return event == Event::None && !closeReceived_ ? Event::Gone : event;
        }
        switch (phase_) {
        case Phase::Handshake: {
            head_.append(reinterpret_cast<const char*>(buffer), got);
            const Event headEvent = handleHead(nowMs, port);
            if (headEvent != Event::None) event = headEvent;
            break;
        }
        case Phase::Open:
            if (!reader_.feed(buffer, got, *this)) {
                closeWith(makeCloseFrame(kCloseProtocolError));
                return Event::ProtocolError;
            }
            if (reader_.closed()) return Event::ClosedByClient;
            break;
        default:
            // After our last word, whatever comes is read only to be dropped.
            break;
        }
    }
    return event;
}

bool WebSocketClient::enqueue(const SharedFrame& frame, std::size_t limit, std::uint64_t nowMs) {
    if (phase_ != Phase::Open) return false;
    if (!hasOutput()) lastProgressMs_ = nowMs;
    bool dropped = false;
    if (limit == 0) return true;
    while (stream_.size() >= limit) {
        stream_.pop_front();
        dropped = true;
    }
    stream_.push_back(frame);
    return dropped;
}

void WebSocketClient::consume(std::size_t sent) {
    while (sent > 0) {
        if (!current_) {
            std::deque<SharedFrame>& next = urgent_.empty() ? stream_ : urgent_;
            current_ = std::move(next.front());
            next.pop_front();
            currentOffset_ = 0;
        }
        const std::size_t rest = current_->size() - currentOffset_;
        if (sent < rest) {
            currentOffset_ += sent;
            return;
        }
        sent -= rest;
        current_.reset();
    }
}

void WebSocketClient::flush(std::uint64_t nowMs) {
    // Everything waiting goes to the socket in one call (as much of it as
    // one call carries): a client that has fallen behind costs one call per
    // round, not one per frame.
    while (phase_ != Phase::Done && phase_ != Phase::Lingering && hasOutput()) {
        constexpr std::size_t kMax = platform::TcpConnection::kMaxSendPieces;
        platform::SendPiece pieces[kMax];
        std::size_t count = 0;
        std::size_t offered = 0;
        auto add = [&](const SharedFrame& frame, std::size_t offset) {
            if (count == kMax) return;
            pieces[count++] = {frame->data() + offset, frame->size() - offset};
            offered += frame->size() - offset;
        };
        // In the order they leave: the frame begun, our answers, the stream.
        if (current_) add(current_, currentOffset_);
        for (const SharedFrame& frame : urgent_) add(frame, 0);
        for (const SharedFrame& frame : stream_) add(frame, 0);

        std::size_t sent = 0;
        const platform::IoStatus status = connection_->send(pieces, count, sent);
        if (status == platform::IoStatus::WouldBlock) break;
        if (status != platform::IoStatus::Done) {
            phase_ = Phase::Done;
            return;
        }
        if (sent > 0) lastProgressMs_ = nowMs;
        consume(sent);
        // Not all taken: the socket is full for now.
        if (sent < offered) break;
    }
    if (!hasOutput()) {
        lastProgressMs_ = nowMs;
        if (phase_ == Phase::Flushing) {
            connection_->shutdownSend();
            // Nothing to wait for from a client that has ended its side.
            phase_ = readEnded_ ? Phase::Done : Phase::Lingering;
            lingerUntilMs_ = nowMs + lingerMs_;
        }
    }
}

}  // namespace websocket
}  // namespace vexitra
