#pragma once
// WebSocket frames: the server's writer (unmasked, never fragmented) and a
// reader for what clients send (always masked).
//
// The service does not want anything clients say: data messages are read
// and dropped without being kept, however long they are or however they are
// fragmented. Only control frames matter: a ping is to be answered, a close
// to be answered and the connection ended. Anything against the protocol
// (a bad length, an unmasked frame, a control frame over 125 bytes or
// fragmented, reserved bits or opcodes, a continuation out of place) makes
// the reader fail for good, which the owner answers with close status 1002.
//
// Client frames are outside input; the reader looks only at the bytes it is
// fed, keeps at most 125 bytes of payload and never throws.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexitra {
namespace websocket {

enum class Opcode : std::uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

constexpr std::uint16_t kCloseNormal = 1000;
constexpr std::uint16_t kCloseGoingAway = 1001;
constexpr std::uint16_t kCloseProtocolError = 1002;
constexpr std::size_t kMaxControlPayload = 125;

// Appends the header of a final, unmasked frame carrying payloadLength bytes:
// 2 bytes up to 125, 4 up to 65535, 10 beyond.
void appendFrameHeader(std::vector<std::uint8_t>& out, Opcode opcode, std::uint64_t payloadLength);

// A whole frame: header and payload.
std::vector<std::uint8_t> makeFrame(Opcode opcode, const void* payload, std::size_t size);

// A close frame with a status code and no reason text.
std::vector<std::uint8_t> makeCloseFrame(std::uint16_t status);

// The status codes a peer may send in a close frame: 1000-1003, 1007-1011
// and the ranges for libraries and applications, 3000-4999. 1005 and 1006
// only ever stand for "none" and "broken" and are never sent.
bool isSendableCloseCode(std::uint16_t code);

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool isUtf8(const std::uint8_t* text, std::size_t size);

// The answer to a client's close frame with this body: an empty close for an
// empty body, the same status for a valid status with a UTF-8 reason, 1002
// for anything else. Sets valid accordingly.
std::vector<std::uint8_t> answerToClose(const std::uint8_t* body, std::size_t size, bool& valid);

class FrameReader {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        // payload: the unmasked application data, at most 125 bytes.
        virtual void onPing(const std::uint8_t* payload, std::size_t size) = 0;
        // After a close, the reader takes no more input (feed() ignores it).
        virtual void onClose(const std::uint8_t* payload, std::size_t size) = 0;
    };

    // Reads the bytes in order, calling the handler for each complete control
    // frame. False once the stream broke the protocol; from then on every
    // call answers false and reads nothing.
    bool feed(const std::uint8_t* data, std::size_t size, Handler& handler);

    bool failed() const { return state_ == State::Failed; }
    bool closed() const { return state_ == State::Closed; }
    // Data messages (complete or not) seen so far; for tests and the trace.
    std::uint64_t dataFrames() const { return dataFrames_; }

private:
    enum class State { Header, Payload, Failed, Closed };

    // Header bytes wanted in all, from the first two bytes; 0 while unknown.
    std::size_t headerLength() const;
    bool finishHeader();
    void finishPayload(Handler& handler);

    State state_ = State::Header;
    std::uint8_t header_[14] = {};
    std::size_t headerHave_ = 0;
    std::uint64_t payloadLeft_ = 0;
    std::uint64_t payloadDone_ = 0;
    std::uint8_t opcode_ = 0;
    std::uint8_t mask_[4] = {};
    bool control_ = false;
    std::uint8_t controlPayload_[kMaxControlPayload] = {};
    std::size_t controlSize_ = 0;
    // A data message has started and its final frame has not come yet.
    bool inMessage_ = false;
    std::uint64_t dataFrames_ = 0;
};

}  // namespace websocket
}  // namespace vexitra
