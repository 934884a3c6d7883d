#include "service/websocket/WebSocketClient.h"

#include "service/websocket/CursorMirror.h"
#include "service/websocket/OriginPolicy.h"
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
    queuedBytes_ = 0;
    pong_.reset();
    pushUrgent(std::move(closeFrame));
    phase_ = Phase::Flushing;
}

void WebSocketClient::catchUp(const SharedFrame& bundle) {
    if (!heldBack_) return;
    heldBack_ = false;
    urgent_.push_back(bundle);
}

void WebSocketClient::goAway() {
    if (phase_ != Phase::Open) return;
    // Behind the stream, so that the port's last bundle (its empty alive)
    // arrives before the close.
    stream_.push_back(share(makeCloseFrame(kCloseGoingAway)));
    queuedBytes_ += stream_.back()->size();
    phase_ = Phase::Flushing;
}

void WebSocketClient::onPing(const std::uint8_t* payload, std::size_t size) {
    // One pong waits at most: a client that pings without reading would
    // otherwise queue one per ping without end.
    pong_ = share(makeFrame(Opcode::Pong, payload, size));
}

void WebSocketClient::onClose(const std::uint8_t* payload, std::size_t size) {
    closeReceived_ = true;
    // The answer repeats the client's status when it is one a peer may
    // send, as the protocol suggests.
    bool valid = true;
    std::vector<std::uint8_t> answer = answerToClose(payload, size, valid);
    closeInvalid_ = !valid;
    closeWith(std::move(answer));
}

WebSocketClient::Event WebSocketClient::handleHead(std::uint64_t nowMs, const PortView& port) {
    const std::size_t end = findRequestHeadEnd(head_.data(), head_.size());
    if (end == 0 || end > kMaxRequestHead) {
        if (head_.size() < kMaxRequestHead) return Event::None;
        phase_ = Phase::Done;
        return Event::HeadTooLarge;
    }
    const UpgradeRequest request = parseUpgradeRequest(head_.data(), end);
    if (request.verdict != UpgradeRequest::Verdict::BadRequest) {
        const OriginVerdict verdict = judgeOrigin(port.origins, request.origins, request.host);
        if (verdict != OriginVerdict::Accepted) {
            refusal_ = verdict == OriginVerdict::ForeignHost ? "host " + request.host
                       : request.origins.size() == 1    ? "origin " + request.origins[0]
                                                        : "several origins";
            answerAndEnd(forbiddenResponse());
            return Event::Forbidden;
        }
    }
    switch (request.verdict) {
    case UpgradeRequest::Verdict::Page:
        httpStatus_ = 200;
        answerAndEnd(pageResponse(request.headOnly));
        return Event::Answered;
    case UpgradeRequest::Verdict::NotFound:
        httpStatus_ = 404;
        answerAndEnd(notFoundResponse(request.headOnly));
        return Event::Answered;
    case UpgradeRequest::Verdict::MethodNotAllowed:
        httpStatus_ = 405;
        answerAndEnd(methodNotAllowedResponse());
        return Event::Answered;
    default:
        break;
    }
    if (request.verdict == UpgradeRequest::Verdict::BadRequest) {
        answerAndEnd(badRequestResponse());
        return Event::BadRequest;
    }
    if (request.verdict == UpgradeRequest::Verdict::WrongVersion) {
        answerAndEnd(upgradeRequiredResponse());
        return Event::WrongVersion;
    }
    const std::string accept = acceptValueFor(request.key);
    if (port.full || accept.empty()) {
        answerAndEnd(serviceUnavailableResponse());
        return Event::Refused;
    }
    pushUrgent(bytesOf(switchingProtocolsResponse(accept)));
    if (port.mirror.midFrame()) {
        heldBack_ = true;
    } else {
        const std::vector<char> catchUp = port.mirror.catchUpBundle();
        pushUrgent(makeFrame(Opcode::Binary, catchUp.data(), catchUp.size()));
    }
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
            if (reader_.closed())
                return closeInvalid_ ? Event::ProtocolError : Event::ClosedByClient;
            // A client whose queue is over its limit is not read until it
            // has taken what waits.
            if (overflowed_) return event;
            break;
        default:
            // After our last word, whatever comes is read only to be dropped.
            break;
        }
    }
    return event;
}

void WebSocketClient::popStream() {
    queuedBytes_ -= stream_.front()->size();
    stream_.pop_front();
}

std::size_t WebSocketClient::enqueue(const SharedFrame& frame, const QueueLimit& limit,
                                     std::uint64_t nowMs) {
    if (phase_ != Phase::Open || heldBack_) return 0;
    if (!hasOutput()) lastProgressMs_ = nowMs;
    if (limit.bundles == 0) return 1;
    std::size_t dropped = 0;
    while (!stream_.empty() &&
           (stream_.size() >= limit.bundles || queuedBytes_ + frame->size() > limit.bytes)) {
        popStream();
        ++dropped;
    }
    stream_.push_back(frame);
    queuedBytes_ += frame->size();
    if (dropped != 0) overflowed_ = true;
    return dropped;
}

std::size_t WebSocketClient::consume(std::size_t sent) {
    std::size_t finished = 0;
    while (sent > 0) {
        if (!current_) {
            if (!urgent_.empty()) {
                current_ = std::move(urgent_.front());
                urgent_.pop_front();
            } else if (pong_) {
                current_ = std::move(pong_);
                pong_.reset();
            } else {
                current_ = stream_.front();
                popStream();
            }
            currentOffset_ = 0;
        }
        const std::size_t rest = current_->size() - currentOffset_;
        if (sent < rest) {
            currentOffset_ += sent;
            return finished;
        }
        sent -= rest;
        current_.reset();
        ++finished;
    }
    return finished;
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
        if (pong_) add(pong_, 0);
        for (const SharedFrame& frame : stream_) add(frame, 0);

        std::size_t sent = 0;
        const platform::IoStatus status = connection_->send(pieces, count, sent);
        if (status == platform::IoStatus::WouldBlock) break;
        if (status != platform::IoStatus::Done) {
            phase_ = Phase::Done;
            return;
        }
        // A client losing bundles is not keeping up, whatever it takes.
        if (consume(sent) > 0 && !overflowed_) lastProgressMs_ = nowMs;
        // Not all taken: the socket is full for now.
        if (sent < offered) break;
    }
    if (!hasOutput()) {
        lastProgressMs_ = nowMs;
        overflowed_ = false;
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
