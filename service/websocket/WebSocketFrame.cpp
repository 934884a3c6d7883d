/*
 * Builds outgoing WebSocket frames whole in memory and takes incoming ones apart byte by byte.
 * FrameReader::feed() is a state machine: it gathers header bytes until headerLength() is met, has
 * finishHeader() check them and set the payload counters, then works through the payload and lets
 * finishPayload() tell the handler of pings and closes. Progress sits in members, so a frame may
 * be split between calls at any byte, provided the calls keep the order of the stream. Failed and
 * Closed are end states that later input does not leave.
 */
#include "service/websocket/WebSocketFrame.h"

namespace vexitra {
namespace websocket {

namespace {

constexpr std::uint8_t kFin = 0x80;
constexpr std::uint8_t kReserved = 0x70;
constexpr std::uint8_t kMask = 0x80;

bool isKnownOpcode(std::uint8_t op) { return op <= 0x2 || (op >= 0x8 && op <= 0xA); }

}  // namespace

void appendFrameHeader(std::vector<std::uint8_t>& out, Opcode opcode, std::uint64_t payloadLength) {
    out.push_back(static_cast<std::uint8_t>(kFin | static_cast<std::uint8_t>(opcode)));
    if (payloadLength <= 125) {
        out.push_back(static_cast<std::uint8_t>(payloadLength));
    } else if (payloadLength <= 0xFFFF) {
        // 126 announces a 16-bit length, high byte first: 300 goes out as 126, 0x01, 0x2C.
        out.push_back(126);
        out.push_back(static_cast<std::uint8_t>(payloadLength >> 8));
        out.push_back(static_cast<std::uint8_t>(payloadLength));
    } else {
        out.push_back(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(payloadLength >> shift));
    }
}

std::vector<std::uint8_t> makeFrame(Opcode opcode, const void* payload, std::size_t size) {
    std::vector<std::uint8_t> frame;
    // Ten bytes is the longest header appendFrameHeader() writes, so the frame fits in one
    // allocation.
    frame.reserve(size + 10);
    appendFrameHeader(frame, opcode, size);
    const auto* bytes = static_cast<const std::uint8_t*>(payload);
    // An empty payload may come with a null pointer, as answerToClose() passes it.
    if (size != 0) frame.insert(frame.end(), bytes, bytes + size);
    return frame;
}

std::vector<std::uint8_t> makeCloseFrame(std::uint16_t status) {
    const std::uint8_t payload[2] = {static_cast<std::uint8_t>(status >> 8),
                                     static_cast<std::uint8_t>(status)};
    return makeFrame(Opcode::Close, payload, sizeof payload);
}

bool isSendableCloseCode(std::uint16_t code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) ||
           (code >= 3000 && code <= 4999);
}

bool isUtf8(const std::uint8_t* text, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = text[i];
        std::size_t extra = 0;
        // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80
        // decodes to 0, below 0x80, and is refused.
        std::uint32_t lowest = 0;
        std::uint32_t value = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            lowest = 0x80;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            lowest = 0x800;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            lowest = 0x10000;
            value = lead & 0x07;
        } else {
            return false;
        }
        // i < size holds here, so the subtraction cannot wrap; a sequence cut off by the end of
        // the text is refused before its bytes are read.
        if (size - i - 1 < extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((text[i + k] & 0xC0) != 0x80) return false;
            value = (value << 6) | (text[i + k] & 0x3F);
        }
        if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += 1 + extra;
    }
    return true;
}

std::vector<std::uint8_t> answerToClose(const std::uint8_t* body, std::size_t size, bool& valid) {
    valid = true;
    if (size == 0) return makeFrame(Opcode::Close, nullptr, 0);
    const std::uint16_t code = size >= 2 ? static_cast<std::uint16_t>(body[0] << 8 | body[1]) : 0;
    // The size test must come first: with a one-byte body, size - 2 would wrap to a huge length.
    valid = size >= 2 && isSendableCloseCode(code) && isUtf8(body + 2, size - 2);
    return makeCloseFrame(valid ? code : kCloseProtocolError);
}

std::size_t FrameReader::headerLength() const {
    if (headerHave_ < 2) return 0;
    const std::uint8_t length7 = header_[1] & 0x7F;
    // The mask bit is checked once the first two bytes are in; an unmasked
    // frame fails there, so the key is always counted here.
    const std::size_t extended = length7 == 126 ? 2 : length7 == 127 ? 8 : 0;
    // Two fixed bytes, the extended length and the four-byte key: 6 for a payload of 5, 8 for 300,
    // 14 for 70000, which just fills header_.
    return 2 + extended + 4;
}

bool FrameReader::finishHeader() {
    const std::uint8_t length7 = header_[1] & 0x7F;
    std::uint64_t length = length7;
    std::size_t at = 2;
    if (length7 == 126) {
        length = (std::uint64_t{header_[2]} << 8) | header_[3];
        at = 4;
        // Lengths must use the shortest form.
        if (length < 126) return false;
    } else if (length7 == 127) {
        length = 0;
        for (std::size_t i = 0; i < 8; ++i) length = (length << 8) | header_[2 + i];
        at = 10;
        // The protocol keeps the top bit clear, and a length up to 65535 belongs in the 16-bit
        // form.
        if ((length >> 63) != 0 || length <= 0xFFFF) return false;
    }
    for (std::size_t i = 0; i < 4; ++i) mask_[i] = header_[at + i];

    // Control frames may arrive between the fragments of a data message, so this branch leaves
    // inMessage_ alone. The limit also keeps feed() within controlPayload_.
    if (control_) {
        if (length > kMaxControlPayload) return false;
    } else {
        const bool continuation = opcode_ == static_cast<std::uint8_t>(Opcode::Continuation);
        // One comparison catches both misfits: a continuation with no message open, and a new text
        // or binary frame while one still is.
        if (continuation != inMessage_) return false;
        inMessage_ = (header_[0] & kFin) == 0;
        ++dataFrames_;
    }
    payloadLeft_ = length;
    payloadDone_ = 0;
    controlSize_ = 0;
    return true;
}

// Runs once a payload is complete. Data frames end here without a call, and so does a pong, which
// needs no answer.
void FrameReader::finishPayload(Handler& handler) {
    if (!control_) return;
    if (opcode_ == static_cast<std::uint8_t>(Opcode::Ping)) {
        handler.onPing(controlPayload_, controlSize_);
    } else if (opcode_ == static_cast<std::uint8_t>(Opcode::Close)) {
        // A close body is empty or starts with a two-byte status.
        if (controlSize_ == 1) {
            state_ = State::Failed;
            return;
        }
        // Set before the call, so closed() is already true while the handler runs.
        state_ = State::Closed;
        handler.onClose(controlPayload_, controlSize_);
    }
}

bool FrameReader::feed(const std::uint8_t* data, std::size_t size, Handler& handler) {
    std::size_t at = 0;
    // The second condition lets an empty payload finish when the input ends with its header.
    // Without it, a ping without data (two bytes and the key) would go unanswered until more bytes
    // came.
    while (at < size || (state_ == State::Payload && payloadLeft_ == 0)) {
        if (state_ == State::Failed) return false;
        if (state_ == State::Closed) return true;

        if (state_ == State::Header) {
            if (headerHave_ < 2) {
                header_[headerHave_++] = data[at++];
                if (headerHave_ < 2) continue;
                const std::uint8_t op = header_[0] & 0x0F;
                if ((header_[0] & kReserved) != 0 || !isKnownOpcode(op) ||
                    (header_[1] & kMask) == 0) {
                    state_ = State::Failed;
                    return false;
                }
                opcode_ = op;
                control_ = (op & 0x8) != 0;
                if (control_ && (header_[0] & kFin) == 0) {
                    state_ = State::Failed;
                    return false;
                }
            }
            // A call that resumes a header with two or more bytes in hand starts here, as the
            // checks above have already passed.
            const std::size_t want = headerLength();
            while (headerHave_ < want && at < size) header_[headerHave_++] = data[at++];
            if (headerHave_ < want) return true;
            if (!finishHeader()) {
                state_ = State::Failed;
                return false;
            }
            state_ = State::Payload;
            continue;
        }

        // Payload: control payloads are unmasked and kept, data is skipped.
        const std::uint64_t available = size - at;
        // The smaller value is picked in 64 bits before the cast, so a huge announced length is
        // not cut down where size_t is narrower.
        const std::size_t take =
            static_cast<std::size_t>(payloadLeft_ < available ? payloadLeft_ : available);
        if (control_) {
            // payloadDone_ carries the key position across calls: if three bytes came earlier, the
            // next is unmasked with mask_[3].
            for (std::size_t i = 0; i < take; ++i)
                controlPayload_[controlSize_++] =
                    static_cast<std::uint8_t>(data[at + i] ^ mask_[(payloadDone_ + i) & 3]);
        }
        at += take;
        payloadLeft_ -= take;
        payloadDone_ += take;
        if (payloadLeft_ == 0) {
            // Reset before finishPayload(), which may set Failed or Closed; done afterwards, the
            // reset would overwrite that end state and reading would go on.
            headerHave_ = 0;
            state_ = State::Header;
            finishPayload(handler);
            if (state_ == State::Failed) return false;
        }
    }
    return state_ != State::Failed;
}

}  // namespace websocket
}  // namespace vexitra
