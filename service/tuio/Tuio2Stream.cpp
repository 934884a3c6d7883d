#include "service/tuio/Tuio2Stream.h"

#include "service/tuio/OscBytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace TUIO {

namespace {

using oscbytes::kBundleHeader;
using oscbytes::padded4;
using oscbytes::put32;
using oscbytes::putFloat;

// Size prefix, address and type tags of a pointer: session, type/user and
// component ids, then x, y, angle, shear, radius, pressure and the motion
// fields x and y velocity, pressure velocity, motion and pressure
// acceleration.
constexpr char kPointerPrefix[32] = {0,   0,   0,   84,  '/', 't', 'u', 'i', 'o', '2', '/',
                                     'p', 't', 'r', 0,   0,   ',', 'i', 'i', 'i', 'f', 'f',
                                     'f', 'f', 'f', 'f', 'f', 'f', 'f', 'f', 'f', 0};
static_assert(sizeof kPointerPrefix + 14 * 4 == Tuio2Stream::kPointerSize, "pointer is 88 bytes");

constexpr char kAliveAddress[12] = {'/', 't', 'u', 'i', 'o', '2', '/', 'a', 'l', 'v', 0, 0};

// Bytes of an alive message with n ids: size prefix, address, type tags
// ("," plus one "i" per id and the NUL), ids.
constexpr std::size_t aliveSize(std::size_t n) {
    return 4 + sizeof kAliveAddress + padded4(n + 2) + 4 * n;
}

}  // namespace

std::uint32_t tuio2Dimension(int width, int height) {
    const auto clamp16 = [](int v) { return v < 0 || v > 0xFFFF ? 0u : static_cast<std::uint32_t>(v); };
    return clamp16(width) << 16 | clamp16(height);
}

std::string tuio2Source(const std::string& name, int instance, std::uint32_t ipv4) {
    char address[16];
    std::snprintf(address, sizeof address, "0x%08X", static_cast<unsigned>(ipv4));
    return name + ":" + std::to_string(instance) + "@" + address;
}

std::uint64_t oscTimeTag(TouchTime t) {
    const std::uint64_t seconds = t.seconds < 0 ? 0 : static_cast<std::uint32_t>(t.seconds);
    const std::uint64_t micros =
        t.microseconds < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(t.microseconds), 999999);
    return seconds << 32 | (micros << 32) / 1000000;
}

Tuio2Stream::Tuio2Stream(std::unique_ptr<DatagramSink> sink, std::string source,
                         std::uint32_t dimension, std::shared_ptr<std::int32_t> frameIds)
    : sink_(std::move(sink)), source_(std::move(source)), dimension_(dimension), frameId_(std::move(frameIds)) {
    if (!frameId_) frameId_ = std::make_shared<std::int32_t>(0);
    // A source longer than a datagram could hold with one pointer and an
    // empty alive list is cut: the frames must go out.
    const std::size_t fixed = sizeof kBundleHeader + 4 + 12 + 8 + 16;
    const std::size_t room = kPacketCapacity - fixed - kPointerSize - aliveSize(0);
    if (source_.size() + 1 > room) source_.resize(room - 4);

    char* p = packet_.data();
    std::memcpy(p, kBundleHeader, sizeof kBundleHeader);
    std::size_t at = sizeof kBundleHeader;
    const std::size_t frameSize = 12 + 8 + 16 + padded4(source_.size() + 1);
    put32(p + at, static_cast<std::uint32_t>(frameSize));
    at += 4;
    std::memcpy(p + at, "/tuio2/frm\0\0,itis\0\0\0", 20);
    at += 20;
    frameIdOffset_ = at;
    at += 12;  // frame id and time tag, written per frame
    put32(p + at, dimension_);
    at += 4;
    std::memset(p + at, 0, padded4(source_.size() + 1));
    std::memcpy(p + at, source_.data(), source_.size());
    at += padded4(source_.size() + 1);
    headerSize_ = at;
    used_ = headerSize_;

    while (headerSize_ + aliveSize(maxAliveIds_ + 1) <= kPacketCapacity) ++maxAliveIds_;
}

void Tuio2Stream::sendFrame(const std::vector<std::unique_ptr<TuioCursor>>& cursors, TouchTime t) {
    send(cursors, t, true);
}

void Tuio2Stream::sendKeepAlive(const std::vector<std::unique_ptr<TuioCursor>>& cursors,
                                TouchTime t) {
    send(cursors, t, false);
}

void Tuio2Stream::flush() {
    sink_->send(packet_.data(), used_);
    used_ = headerSize_;
}

void Tuio2Stream::send(const std::vector<std::unique_ptr<TuioCursor>>& cursors, TouchTime t,
                       bool pointers) {
    if (leftOut_) return;
    if (leaveOut_->load(std::memory_order_acquire)) {
        // The clients on this port now hear another protocol too: nothing
        // is alive for them, so no finger of ours stays pressed there.
        encode({}, t, false);
        leftOut_ = true;
        sink_.reset();
        return;
    }
    encode(cursors, t, pointers);
}

void Tuio2Stream::encode(const std::vector<std::unique_ptr<TuioCursor>>& cursors, TouchTime t,
                         bool pointers) {
    // After some two thousand million frames the id starts again at 1
    // rather than going negative, which no client would take.
    std::int32_t& frameId = *frameId_;
    frameId = frameId == std::numeric_limits<std::int32_t>::max() ? 1 : frameId + 1;
    // As in the 1.1 stream, a list too long for one datagram keeps the
    // oldest cursors that fit; the others are not alive to the client, so
    // their pointers are left out too.
    std::size_t aliveCount = cursors.size();
    if (aliveCount > maxAliveIds_) {
        aliveCount = maxAliveIds_;
        ++truncatedAliveFrames_;
    }
    if (!sink_) return;

    char* p = packet_.data();
    put32(p + frameIdOffset_, static_cast<std::uint32_t>(frameId));
    const std::uint64_t tag = oscTimeTag(t);
    put32(p + frameIdOffset_ + 4, static_cast<std::uint32_t>(tag >> 32));
    put32(p + frameIdOffset_ + 8, static_cast<std::uint32_t>(tag));
    used_ = headerSize_;

    if (pointers) {
        for (std::size_t i = 0; i < aliveCount; ++i) {
            const TuioCursor& cursor = *cursors[i];
            if (cursor.time() != t) continue;
            if (used_ + kPointerSize > kPacketCapacity) flush();
            char* m = p + used_;
            std::memcpy(m, kPointerPrefix, sizeof kPointerPrefix);
            m += sizeof kPointerPrefix;
            put32(m, static_cast<std::uint32_t>(cursor.sessionId()));
            // An unidentified finger of no particular user, and no
            // component: the frame tells neither.
            put32(m + 4, 0);
            put32(m + 8, 0);
            putFloat(m + 12, cursor.x());
            putFloat(m + 16, cursor.y());
            // Angle, shear, radius and pressure: the frame measures none.
            std::memset(m + 20, 0, 16);
            const TuioCursor::Motion& motion = cursor.motion();
            putFloat(m + 36, motion.xSpeed);
            putFloat(m + 40, motion.ySpeed);
            put32(m + 44, 0);
            putFloat(m + 48, motion.accel);
            put32(m + 52, 0);
            used_ += kPointerSize;
        }
    }

    const std::size_t alive = aliveSize(aliveCount);
    if (used_ + alive > kPacketCapacity) flush();
    char* m = p + used_;
    put32(m, static_cast<std::uint32_t>(alive - 4));
    std::memcpy(m + 4, kAliveAddress, sizeof kAliveAddress);
    char* tags = m + 4 + sizeof kAliveAddress;
    const std::size_t tagBytes = padded4(aliveCount + 2);
    std::memset(tags, 0, tagBytes);
    tags[0] = ',';
    std::memset(tags + 1, 'i', aliveCount);
    char* ids = tags + tagBytes;
    for (std::size_t i = 0; i < aliveCount; ++i)
        put32(ids + 4 * i, static_cast<std::uint32_t>(cursors[i]->sessionId()));
    used_ += alive;
    flush();
}

}  // namespace TUIO
