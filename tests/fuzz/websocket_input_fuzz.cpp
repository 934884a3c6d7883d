// What a WebSocket client can send the service: the request head of the
// opening handshake and, once open, its frames, cut into reads of any size.
// The first byte chooses which reader takes the rest. Properties: the head
// parser only accepts a request with a well-formed key; the frame reader
// hands out control payloads of at most 125 bytes, nothing after a close,
// and stays failed once it has failed.
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/support/FuzzCheck.h"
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
    void onClose(const std::uint8_t*, std::size_t size) override {
        fuzzcheck::require(size <= ws::kMaxControlPayload && size != 1, "bad close payload");
        fuzzcheck::require(!closed, "second close");
        closed = true;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        fuzzHead(data + 1, size - 1);
    else
        fuzzFrames(data + 1, size - 1);
    return 0;
}
