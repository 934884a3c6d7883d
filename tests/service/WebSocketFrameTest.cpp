/*
 * Exercises the frame writer, the incremental frame reader and the close-answer function on byte
 * vectors alone, with no socket. Input is built as a masked client frame, which can also be made
 * illegal on purpose, then fed to a reader whole or cut into pieces; what the reader reports is
 * logged as strings and compared. Many streams end in an extra ping, because a reader that loses
 * count of a single byte before it cannot report that ping correctly. A reader keeps its state
 * between feeds and stays closed or failed, so each stream needs a fresh one.
 */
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
    // A forced form is written even when a shorter one would do; that is how the breach cases get
    // their over-long lengths. Forcing 126 only works up to 65535 bytes, since the 16-bit field
    // would drop the higher bits.
    if (lengthForm == 127 || (lengthForm == 0 && n > 0xFFFF)) {
        frame.push_back(mask | 127);
        // Most significant byte first: 65536 becomes 0, 0, 0, 0, 0, 1, 0, 0.
        for (int s = 56; s >= 0; s -= 8) frame.push_back(static_cast<std::uint8_t>(n >> s));
    } else if (lengthForm == 126 || (lengthForm == 0 && n > 125)) {
        frame.push_back(mask | 126);
        frame.push_back(static_cast<std::uint8_t>(n >> 8));
        frame.push_back(static_cast<std::uint8_t>(n));
    } else {
        // Here n is at most 125, so it fits the low seven bits beside the mask bit and cannot be
        // mistaken for the markers 126 and 127.
        frame.push_back(static_cast<std::uint8_t>(mask | n));
    }
    const std::uint8_t key[4] = {0x37, 0xfa, 0x21, 0x3d};
    if (masked) frame.insert(frame.end(), key, key + 4);
    // The key repeats every four bytes, so payload byte 4 is masked with key[0] again.
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame.push_back(masked ? static_cast<std::uint8_t>(payload[i] ^ key[i & 3]) : payload[i]);
    return frame;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Keeps pings and closes in one list so that their order can be checked too. Data and pongs leave
// no entry; data frames are counted through the reader's dataFrames().
struct Recorder : ws::FrameReader::Handler {
    std::vector<std::string> events;
    void onPing(const std::uint8_t* p, std::size_t n) override {
        events.push_back("ping " + std::string(p, p + n));
    }
    void onClose(const std::uint8_t* p, std::size_t n) override {
        // A body too short to hold a code is logged as -1. The code is big-endian: 0x03, 0xe8
        // gives 3 * 256 + 232 = 1000.
        events.push_back("close " + std::to_string(n >= 2 ? (p[0] << 8 | p[1]) : -1));
    }
};

// Feeds the bytes in pieces of the given size (0: all at once).
bool feedInPieces(ws::FrameReader& reader, const Bytes& bytes, std::size_t piece, Recorder& r) {
    // Size 0 needs its own path, as the loop below would never advance with it.
    if (piece == 0) return reader.feed(bytes.data(), bytes.size(), r);
    bool ok = true;
    // Stops at the first piece the reader refuses, so the result is false if any feed failed. The
    // last piece may be shorter than the others.
    for (std::size_t at = 0; at < bytes.size() && ok; at += piece)
        ok = reader.feed(bytes.data() + at, std::min(piece, bytes.size() - at), r);
    return ok;
}

TEST(WebSocketFrame, WriterUsesTheShortestLengthForm) {
    struct Case {
        std::size_t length;
        Bytes header;
    };
    // Both sides of each change of form: 125 is the last one-byte length, 126 the first 16-bit
    // one, 65535 the last, and 65536 the first to need 64 bits.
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
        // Must stop the test on a mismatch, since the iterator ranges below would run past the end
        // of a shorter frame.
        ASSERT_EQ(frame.size(), c.header.size() + c.length) << c.length;
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + c.header.size()), c.header) << c.length;
        EXPECT_EQ(Bytes(frame.begin() + c.header.size(), frame.end()), payload) << c.length;
    }
    // 1002 is 0x03ea, sent as a two-byte body, high byte first and unmasked.
    EXPECT_EQ(ws::makeCloseFrame(1002), (Bytes{0x88, 2, 0x03, 0xea}));
}

TEST(WebSocketFrame, DataOfAnyLengthIsReadAndDropped) {
    for (std::size_t length : {0u, 125u, 126u, 65535u, 65536u}) {
        // Small pieces cut headers as well as payloads: at 7 bytes, the 64-bit length of the
        // 65536-byte frame is split after its fifth byte.
        for (std::size_t piece : {0u, 1u, 7u, 4096u}) {
            if (piece == 1 && length > 126) continue;  // byte by byte only where it is quick
            ws::FrameReader reader;
            Recorder r;
            Bytes stream = clientFrame(0x82, Bytes(length, 0x11));
            const Bytes ping = clientFrame(0x89, text("after"));
            stream.insert(stream.end(), ping.begin(), ping.end());
            EXPECT_TRUE(feedInPieces(reader, stream, piece, r)) << length << "/" << piece;
            // The ping is a control frame and must not be counted here.
            EXPECT_EQ(reader.dataFrames(), 1u);
            EXPECT_EQ(r.events, std::vector<std::string>{"ping after"}) << length << "/" << piece;
        }
    }
}

TEST(WebSocketFrame, FragmentedMessagesWithControlFramesBetween) {
    ws::FrameReader reader;
    Recorder r;
    Bytes stream;
    // 0x01 starts a text message without the final bit, 0x00 continues it and 0x80 ends it. The
    // ping and pong in between must not disturb that message, and the pong is accepted without an
    // event.
    for (const Bytes& f : {clientFrame(0x01, text("frag")), clientFrame(0x89, text("p1")),
                           clientFrame(0x00, text("ment")), clientFrame(0x8A, text("pong")),
                           clientFrame(0x80, text("ed")), clientFrame(0x88, Bytes{0x03, 0xe8})})
        stream.insert(stream.end(), f.begin(), f.end());
    // Whatever follows the close is not read.
    const Bytes late = clientFrame(0x89, text("late"));
    stream.insert(stream.end(), late.begin(), late.end());
    // Bytes left over after the close are ignored, not treated as an error, so feeding still
    // succeeds.
    EXPECT_TRUE(feedInPieces(reader, stream, 3, r));
    EXPECT_EQ(r.events, (std::vector<std::string>{"ping p1", "close 1000"}));
    EXPECT_TRUE(reader.closed());
}

TEST(WebSocketFrame, ProtocolBreachesFailTheReader) {
    struct Case {
        const char* what;
        Bytes stream;
    };
    // The first frame is legal and leaves its message open; 0x81 then starts another where only a
    // continuation may follow.
    Bytes fragmentedThenNew = clientFrame(0x01, text("a"));
    const Bytes second = clientFrame(0x81, text("b"));
    fragmentedThenNew.insert(fragmentedThenNew.end(), second.begin(), second.end());
    const Case cases[] = {
        {"unmasked frame", clientFrame(0x82, text("x"), 0, false)},
        {"reserved bit 1 alone", clientFrame(0xC2, text("x"))},
        {"reserved bit 2 alone", clientFrame(0xA2, text("x"))},
        {"reserved bit 3 alone", clientFrame(0x92, text("x"))},
        {"a reserved bit on a ping", clientFrame(0x99, text("x"))},
        {"reserved data opcode", clientFrame(0x83, text("x"))},
        {"reserved control opcode", clientFrame(0x8B, text("x"))},
        {"control frame over 125 bytes", clientFrame(0x89, Bytes(126, 1))},
        {"fragmented ping", clientFrame(0x09, text("x"))},
        {"16-bit length for 5 bytes", clientFrame(0x82, text("abcde"), 126)},
        {"64-bit length for 200 bytes", clientFrame(0x82, Bytes(200, 1), 127)},
        {"64-bit length for 65535 bytes", clientFrame(0x82, Bytes(65535, 1), 127)},
        {"16-bit length for 125 bytes", clientFrame(0x82, Bytes(125, 1), 126)},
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
        // Covers both feeds: neither the offending ping or close nor the valid ping after the
        // failure may reach the handler.
        EXPECT_TRUE(r.events.empty()) << c.what;
    }
}

TEST(WebSocketFrame, EachLengthFormAtItsEdges) {
    // The largest short length, both ends of the 16-bit form and the first
    // 64-bit length, each followed by a ping that must be read as one.
    const struct {
        std::size_t length;
        int form;
    } cases[] = {{125, 0}, {126, 126}, {65535, 126}, {65536, 127}};
    for (const auto& c : cases) {
        Bytes stream = clientFrame(0x82, Bytes(c.length, 0x5a), c.form);
        // Checks the input itself, so that each row really tests the form it names. The mask bit
        // is cleared first, leaving the length or the marker 126 or 127.
        ASSERT_EQ(stream[1] & 0x7F, c.form == 0 ? c.length : static_cast<std::size_t>(c.form));
        const Bytes ping = clientFrame(0x89, text("next"));
        stream.insert(stream.end(), ping.begin(), ping.end());
        ws::FrameReader reader;
        Recorder r;
        EXPECT_TRUE(feedInPieces(reader, stream, 1000, r)) << c.length;
        EXPECT_EQ(r.events, std::vector<std::string>{"ping next"}) << c.length;
    }
    // A control frame of the largest size is kept whole.
    ws::FrameReader reader;
    Recorder r;
    const std::string largest(125, 'p');
    const Bytes ping = clientFrame(0x89, text(largest));
    EXPECT_TRUE(reader.feed(ping.data(), ping.size(), r));
    EXPECT_EQ(r.events, std::vector<std::string>{"ping " + largest});
}

TEST(WebSocketFrame, CloseBodiesAreAnsweredAsTheProtocolSays) {
    const auto body = [](std::uint16_t code, const std::string& reason = "") {
        Bytes b{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
        b.insert(b.end(), reason.begin(), reason.end());
        return b;
    };
    // Code 1002 spelled out in bytes, the one answer expected for every invalid body.
    const Bytes protocolError{0x88, 2, 0x03, 0xea};
    // The answer repeats the code alone: a close with 1000 and "bye" is answered by 1000 without
    // the reason.
    const auto echo = [](std::uint16_t code) { return ws::makeCloseFrame(code); };
    // Valid codes are tried next to refused neighbours, such as 2999 and 3000, or 4999 and 5000.
    // Among the bad reasons, c0 af is "/" in two bytes instead of one, ed a0 80 encodes U+D800, f4
    // 90 80 80 would be U+110000, and e2 82 lacks its third byte.
    const struct {
        const char* what;
        Bytes body;
        Bytes answer;
        bool valid;
    } cases[] = {
        {"an empty body (what ws.close() sends)", {}, {0x88, 0}, true},
        {"1000", body(1000), echo(1000), true},
        {"1000 with a reason", body(1000, "bye"), echo(1000), true},
        {"1001", body(1001), echo(1001), true},
        {"1003", body(1003), echo(1003), true},
        {"1007", body(1007), echo(1007), true},
        {"1011", body(1011), echo(1011), true},
        {"3000", body(3000), echo(3000), true},
        {"4999", body(4999), echo(4999), true},
        {"a reason in UTF-8", body(4000, "gr\xc3\xbc\xc3\x9f \xf0\x9f\x91\x8b"), echo(4000), true},
        {"999", body(999), protocolError, false},
        {"1004", body(1004), protocolError, false},
        {"1005, never sent", body(1005), protocolError, false},
        {"1006, never sent", body(1006), protocolError, false},
        {"1012", body(1012), protocolError, false},
        {"2999", body(2999), protocolError, false},
        {"5000", body(5000), protocolError, false},
        {"0", body(0), protocolError, false},
        {"a reason that is no UTF-8", body(1000, "\xff"), protocolError, false},
        {"an overlong slash", body(1000, "\xc0\xaf"), protocolError, false},
        {"a surrogate", body(1000, "\xed\xa0\x80"), protocolError, false},
        {"past U+10FFFF", body(1000, "\xf4\x90\x80\x80"), protocolError, false},
        {"a cut sequence", body(1000, "\xe2\x82"), protocolError, false},
        {"a lone continuation", body(1000, "\x80"), protocolError, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of what is expected, so a call that leaves it unset fails the
        // check.
        bool valid = !c.valid;
        EXPECT_EQ(ws::answerToClose(c.body.data(), c.body.size(), valid), c.answer) << c.what;
        EXPECT_EQ(valid, c.valid) << c.what;
    }
    // An empty close reaches its handler and ends the reader without failing it.
    ws::FrameReader reader;
    Recorder r;
    const Bytes close = clientFrame(0x88, {});
    EXPECT_TRUE(reader.feed(close.data(), close.size(), r));
    EXPECT_TRUE(reader.closed());
    EXPECT_EQ(r.events, std::vector<std::string>{"close -1"});
}

}  // namespace
