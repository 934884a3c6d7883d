// What a WebSocket client can send the service: the request head of the
// opening handshake and, once open, its frames, cut into reads of any size.
// The first byte chooses which reader takes the rest: the head parser, the
// frame reader, or a whole connection (the client state machine over a
// local socket pair, with bundles queued in between). Properties: the head
// parser only accepts a request with a well-formed key; the frame reader
// hands out control payloads of at most 125 bytes, nothing after a close,
// and stays failed once it has failed; a close is answered with an empty
// close, its own valid status, or 1002, never 1005 or 1006; a connection's
// queue stays within its bounds whatever the client sends, a connection
// that is done stays done, and one that opens while the port is between the
// bundles of a TUIO 2.0 frame takes no stream until it is caught up.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/support/FuzzCheck.h"
#include "osc/OscOutboundPacketStream.h"
#include "platform/TcpSocket.h"
#include "service/websocket/CursorMirror.h"
#include "service/websocket/OriginPolicy.h"
#include "service/websocket/WebSocketClient.h"
#include "service/websocket/WebSocketFrame.h"
#include "service/websocket/WebSocketHandshake.h"

namespace ws = vexitra::websocket;

namespace {

struct CheckingHandler : ws::FrameReader::Handler {
    bool closed = false;
    void onPing(const std::uint8_t*, std::size_t size) override {
        fuzzcheck::require(size <= ws::kMaxControlPayload, "ping payload over 125 bytes");
        fuzzcheck::require(!closed, "ping after close");
    }
    void onClose(const std::uint8_t* body, std::size_t size) override {
        fuzzcheck::require(size <= ws::kMaxControlPayload && size != 1, "bad close payload");
        fuzzcheck::require(!closed, "second close");
        closed = true;
        bool valid = false;
        const std::vector<std::uint8_t> answer = ws::answerToClose(body, size, valid);
        fuzzcheck::require(answer.size() == (size == 0 ? 2u : 4u) && answer[0] == 0x88,
                           "close answer is no close frame");
        if (size == 0) return;
        const std::uint16_t code = static_cast<std::uint16_t>(answer[2] << 8 | answer[3]);
        fuzzcheck::require(code != 1005 && code != 1006, "1005 or 1006 sent");
        const std::uint16_t theirs = static_cast<std::uint16_t>(body[0] << 8 | body[1]);
        fuzzcheck::require(valid ? code == theirs : code == ws::kCloseProtocolError,
                           "close answer neither echo nor 1002");
    }
};

void fuzzHead(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const std::size_t end = ws::findRequestHeadEnd(text, size);
    fuzzcheck::require(end <= size, "head end beyond the input");
    const ws::UpgradeRequest request = ws::parseUpgradeRequest(text, end != 0 ? end : size);
    if (request.verdict == ws::UpgradeRequest::Verdict::Upgrade) {
        fuzzcheck::require(request.key.size() == 24, "accepted key is not 24 characters");
        fuzzcheck::require(ws::acceptValueFor(request.key).size() == 28, "accept value length");
    }
}

void fuzzFrames(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    ws::FrameReader reader;
    CheckingHandler handler;
    bool failed = false;
    while (input.remaining_bytes() > 0) {
        const std::size_t piece = input.ConsumeIntegralInRange<std::size_t>(1, 300);
        const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(piece);
        const bool ok = reader.feed(bytes.data(), bytes.size(), handler);
        fuzzcheck::require(!(failed && ok), "reader recovered after failing");
        failed = failed || !ok;
        fuzzcheck::require(ok == !reader.failed(), "feed result and failed() disagree");
    }
}

// A 2.0 bundle of frame 7 as the port sends it: with the alive list it ends
// the frame, without it more bundles of the frame follow.
std::vector<char> tuio2Bundle(bool closing) {
    std::vector<char> buffer(256);
    osc::OutboundPacketStream stream(buffer.data(), buffer.size());
    stream << osc::BeginBundleImmediate << osc::BeginMessage("/tuio2/frm") << osc::int32(7)
           << osc::TimeTag(1) << osc::int32(0) << "fuzz" << osc::EndMessage;
    if (closing) stream << osc::BeginMessage("/tuio2/alv") << osc::EndMessage;
    stream << osc::EndBundle;
    return std::vector<char>(stream.Data(), stream.Data() + stream.Size());
}

// A connection from accept to end: the input, cut into pieces, arrives on
// the socket; between pieces the touch path may queue a bundle, the port
// may open or end a split frame (and catch up a client held back as the hub
// does) and the client may have read what was written to it.
void fuzzConnection(const std::uint8_t* data, std::size_t size) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    const int small = 4096;
    ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ws::WebSocketClient client(std::make_unique<platform::TcpConnection>(
                                   static_cast<platform::NativeSocket>(ends[0]), "fuzz"),
                               0);
    client.setLinger(100);
    ws::CursorMirror mirror;
    const ws::OriginRules rules{{"https://kiosk.example"}, true};
    const ws::WebSocketClient::QueueLimit limit{8, 4096};
    FuzzedDataProvider input(data, size);
    std::uint64_t now = 0;
    bool done = false;
    const std::vector<char> bundleBytes(300, 'b');
    const auto bundle = std::make_shared<const std::vector<std::uint8_t>>(
        ws::makeFrame(ws::Opcode::Binary, bundleBytes.data(), bundleBytes.size()));
    while (input.remaining_bytes() > 0) {
        const std::uint8_t control = input.ConsumeIntegral<std::uint8_t>();
        const std::size_t piece = input.ConsumeIntegralInRange<std::size_t>(0, 600);
        const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(piece);
        if (!bytes.empty()) (void)::send(ends[1], bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (control & 1) ::shutdown(ends[1], SHUT_WR);
        now += control >> 4;
        if (client.wantsRead() || (control & 2)) client.readAvailable(now, {(control & 4) != 0, mirror, rules});
        if (control & 0x40) {
            const std::vector<char> packet = tuio2Bundle((control & 0x80) != 0);
            mirror.observe(packet.data(), packet.size());
        }
        if (client.heldBack() && !mirror.midFrame()) {
            const std::vector<char> catchUp = mirror.catchUpBundle();
            client.catchUp(std::make_shared<const std::vector<std::uint8_t>>(
                ws::makeFrame(ws::Opcode::Binary, catchUp.data(), catchUp.size())));
        }
        if (control & 8) client.enqueue(bundle, limit, now);
        fuzzcheck::require(!client.heldBack() || client.queuedBytes() == 0,
                           "a client held back took stream");
        client.flush(now);
        fuzzcheck::require(client.queuedBytes() <= limit.bytes, "queue over its byte bound");
        if (done) fuzzcheck::require(client.phase() == ws::WebSocketClient::Phase::Done, "done came back");
        done = client.phase() == ws::WebSocketClient::Phase::Done;
        // The client reads now and then.
        char drain[8192];
        if (control & 0x20)
            while (::recv(ends[1], drain, sizeof drain, 0) > 0) {
            }
        if (done) break;
    }
    ::close(ends[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        fuzzHead(data + 1, size - 1);
    else if (data[0] & 2)
        fuzzConnection(data + 1, size - 1);
    else
        fuzzFrames(data + 1, size - 1);
    return 0;
}
