#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/websocket/WebSocketFrame.h"

namespace ws = vexitra::websocket;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A client frame: masked with a fixed key, length in the shortest form
// unless lengthForm asks for 126 or 127.
Bytes clientFrame(std::uint8_t firstByte, const Bytes& payload, int lengthForm = 0,
                  bool masked = true) {
    Bytes frame{firstByte};
    const std::uint64_t n = payload.size();
    const std::uint8_t mask = masked ? 0x80 : 0;
    if (lengthForm == 127 || (lengthForm == 0 && n > 0xFFFF)) {
        frame.push_back(mask | 127);
        for (int s = 56; s >= 0; s -= 8) frame.push_back(static_cast<std::uint8_t>(n >> s));
    } else if (lengthForm == 126 || (lengthForm == 0 && n > 125)) {
        frame.push_back(mask | 126);
        frame.push_back(static_cast<std::uint8_t>(n >> 8));
        frame.push_back(static_cast<std::uint8_t>(n));
    } else {
        frame.push_back(static_cast<std::uint8_t>(mask | n));
    }
    const std::uint8_t key[4] = {0x37, 0xfa, 0x21, 0x3d};
    if (masked) frame.insert(frame.end(), key, key + 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame.push_back(masked ? static_cast<std::uint8_t>(payload[i] ^ key[i & 3]) : payload[i]);
    return frame;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Recorder : ws::FrameReader::Handler {
    std::vector<std::string> events;
    void onPing(const std::uint8_t* p, std::size_t n) override {
        events.push_back("ping " + std::string(p, p + n));
    }
    void onClose(const std::uint8_t* p, std::size_t n) override {
        events.push_back("close " + std::to_string(n >= 2 ? (p[0] << 8 | p[1]) : -1));
    }
};

// Feeds the bytes in pieces of the given size (0: all at once).
bool feedInPieces(ws::FrameReader& reader, const Bytes& bytes, std::size_t piece, Recorder& r) {
    if (piece == 0) return reader.feed(bytes.data(), bytes.size(), r);
    bool ok = true;
    for (std::size_t at = 0; at < bytes.size() && ok; at += piece)
        ok = reader.feed(bytes.data() + at, std::min(piece, bytes.size() - at), r);
    return ok;
}

TEST(WebSocketFrame, WriterUsesTheShortestLengthForm) {
    struct Case {
        std::size_t length;
        Bytes header;
    };
    const Case cases[] = {
        {0, {0x82, 0}},
        {125, {0x82, 125}},
        {126, {0x82, 126, 0x00, 0x7e}},
        {65535, {0x82, 126, 0xff, 0xff}},
        {65536, {0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        const Bytes payload(c.length, 0xa5);
        const Bytes frame = ws::makeFrame(ws::Opcode::Binary, payload.data(), payload.size());
        ASSERT_EQ(frame.size(), c.header.size() + c.length) << c.length;
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + c.header.size()), c.header) << c.length;
        EXPECT_EQ(Bytes(frame.begin() + c.header.size(), frame.end()), payload) << c.length;
    }
    EXPECT_EQ(ws::makeCloseFrame(1002), (Bytes{0x88, 2, 0x03, 0xea}));
}

TEST(WebSocketFrame, DataOfAnyLengthIsReadAndDropped) {
    for (std::size_t length : {0u, 125u, 126u, 65535u, 65536u}) {
        for (std::size_t piece : {0u, 1u, 7u, 4096u}) {
            if (piece == 1 && length > 126) continue;  // byte by byte only where it is quick
            ws::FrameReader reader;
            Recorder r;
            Bytes stream = clientFrame(0x82, Bytes(length, 0x11));
            const Bytes ping = clientFrame(0x89, text("after"));
            stream.insert(stream.end(), ping.begin(), ping.end());
            EXPECT_TRUE(feedInPieces(reader, stream, piece, r)) << length << "/" << piece;
            EXPECT_EQ(reader.dataFrames(), 1u);
            EXPECT_EQ(r.events, std::vector<std::string>{"ping after"}) << length << "/" << piece;
        }
    }
}

TEST(WebSocketFrame, FragmentedMessagesWithControlFramesBetween) {
    ws::FrameReader reader;
    Recorder r;
    Bytes stream;
    for (const Bytes& f : {clientFrame(0x01, text("frag")), clientFrame(0x89, text("p1")),
                           clientFrame(0x00, text("ment")), clientFrame(0x8A, text("pong")),
                           clientFrame(0x80, text("ed")), clientFrame(0x88, Bytes{0x03, 0xe8})})
        stream.insert(stream.end(), f.begin(), f.end());
    // Whatever follows the close is not read.
    const Bytes late = clientFrame(0x89, text("late"));
    stream.insert(stream.end(), late.begin(), late.end());
    EXPECT_TRUE(feedInPieces(reader, stream, 3, r));
    EXPECT_EQ(r.events, (std::vector<std::string>{"ping p1", "close 1000"}));
    EXPECT_TRUE(reader.closed());
}

TEST(WebSocketFrame, ProtocolBreachesFailTheReader) {
    struct Case {
        const char* what;
        Bytes stream;
    };
    Bytes fragmentedThenNew = clientFrame(0x01, text("a"));
    const Bytes second = clientFrame(0x81, text("b"));
    fragmentedThenNew.insert(fragmentedThenNew.end(), second.begin(), second.end());
    const Case cases[] = {
        {"unmasked frame", clientFrame(0x82, text("x"), 0, false)},
        {"reserved bit", clientFrame(0xC2, text("x"))},
        {"reserved data opcode", clientFrame(0x83, text("x"))},
        {"reserved control opcode", clientFrame(0x8B, text("x"))},
        {"control frame over 125 bytes", clientFrame(0x89, Bytes(126, 1))},
        {"fragmented ping", clientFrame(0x09, text("x"))},
        {"16-bit length for 5 bytes", clientFrame(0x82, text("abcde"), 126)},
        {"64-bit length for 200 bytes", clientFrame(0x82, Bytes(200, 1), 127)},
        {"64-bit length with the top bit",
         Bytes{0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
        {"continuation without a start", clientFrame(0x80, text("x"))},
        {"new message inside a fragmented one", fragmentedThenNew},
        {"close with a one-byte body", clientFrame(0x88, Bytes{3})},
    };
    for (const Case& c : cases) {
        ws::FrameReader reader;
        Recorder r;
        EXPECT_FALSE(feedInPieces(reader, c.stream, 0, r)) << c.what;
        EXPECT_TRUE(reader.failed()) << c.what;
        // Failed for good, even for a valid frame afterwards.
        const Bytes ping = clientFrame(0x89, text("x"));
        EXPECT_FALSE(reader.feed(ping.data(), ping.size(), r)) << c.what;
        EXPECT_TRUE(r.events.empty()) << c.what;
    }
}

}  // namespace
