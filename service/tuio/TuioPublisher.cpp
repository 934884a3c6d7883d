#include "service/tuio/TuioPublisher.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <exception>
#include <iterator>
#include <utility>

#include "osc/OscOutboundPacketStream.h"
#include "service/tuio/OscBytes.h"

namespace TUIO {

namespace {

constexpr const char* kCursorProfile = "/tuio/2Dcur";
constexpr const char* kObjectProfile = "/tuio/2Dobj";

// "#bundle" with its time tag.
constexpr std::size_t kBundleHeaderSize = 16;

constexpr std::size_t padded4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Bytes of a cursor "alive" message with n ids inside a bundle: size prefix,
// address, type tags (",s" plus one "i" per id and the NUL), "alive", ids.
constexpr std::size_t aliveMessageSize(std::size_t n) {
    return 4 + padded4(sizeof("/tuio/2Dcur")) + padded4(3 + n) + padded4(sizeof("alive")) + 4 * n;
}

static_assert(kBundleHeaderSize + aliveMessageSize(0) + 32 == 76, "empty bundle is 76 bytes");

}  // namespace

std::size_t TuioPublisher::maxAliveIds() {
    static const std::size_t limit = [] {
        std::size_t n = 0;
        while (kBundleHeaderSize + aliveMessageSize(n + 1) + kRoomForSetAndFseq <= kPacketCapacity)
            ++n;
        return n;
    }();
    return limit;
}

TuioPublisher::TuioPublisher(std::string host, int port, std::unique_ptr<DatagramSink> sink,
                             TouchTime currentTime)
    : host_(std::move(host)), port_(port), sink_(std::move(sink)) {
    if (!sink_) {
        std::printf("could not create socket\n");
        std::fflush(stdout);
    }
    start(currentTime);
}

TuioPublisher::TuioPublisher(std::string host, int port, std::unique_ptr<DatagramSink> sink,
                             std::unique_ptr<Tuio2Stream> tuio2, TouchTime currentTime)
    : host_(std::move(host)), port_(port), sink_(std::move(sink)), tuio2_(std::move(tuio2)) {
    start(currentTime);
}

void TuioPublisher::start(TouchTime currentTime) {
    // The start frame time holds the uptime's whole seconds as if they were
    // milliseconds; the keep-alive marks start from its seconds field.
    frameTime_ = TouchTime::fromMilliseconds(static_cast<std::uint64_t>(
        currentTime.seconds < 0 ? 0 : currentTime.seconds));
    cursorKeepAliveMark_ = frameTime_.seconds;
    objectKeepAliveMark_ = frameTime_.seconds;

    sendEmptyProfile(kCursorProfile);
    sendEmptyProfile(kObjectProfile);
    // Frame 1: nothing alive, like the 1.1 creation bundles.
    if (tuio2_) tuio2_->sendKeepAlive(cursors_, frameTime_);
}

std::unique_ptr<TuioPublisher> TuioPublisher::create(const std::string& host, int port) {
    return std::make_unique<TuioPublisher>(host, port, openUdpSink(host, port), TouchTime::now());
}

TuioPublisher::~TuioPublisher() = default;

void TuioPublisher::beginFrame(TouchTime t) {
    frameTime_ = t;
    ++frameNumber_;
}

TuioCursor* TuioPublisher::addTuioCursor(std::unique_ptr<TuioCursor> cursor) {
    cursors_.push_back(std::move(cursor));
    changed_ = true;
    TuioCursor* added = cursors_.back().get();
    // An earlier cursor of that id stays the first.
    ++byId_.insert(added->cursorId(), added).count;
    return added;
}

void TuioPublisher::removeTuioCursor(TuioCursor* cursor) {
    // From the back: a farewell takes the cursors from the end of the list.
    auto it = std::find_if(cursors_.rbegin(), cursors_.rend(),
                           [cursor](const auto& owned) { return owned.get() == cursor; });
    if (it == cursors_.rend()) return;
    std::unique_ptr<TuioCursor> removed = std::move(*it);
    cursors_.erase(std::next(it).base());
    const std::int32_t id = removed->cursorId();
    CursorIndex::Entry* const entry = byId_.find(id);
    if (entry != nullptr && --entry->count == 0) {
        byId_.erase(entry);
    } else if (entry != nullptr && entry->first == cursor) {
        // Another cursor of that id is left: the next in list order is first now.
        for (const auto& other : cursors_) {
            if (other->cursorId() == id) {
                entry->first = other.get();
                break;
            }
        }
    }
    removed->markRemoved(frameTime_);
    changed_ = true;
}

void TuioPublisher::learnStep(TouchTime from) {
    stepFrom_ = from;
    stepTo_ = frameTime_;
    stepSeconds_ = (frameTime_ - from).totalSeconds();
}

void TuioPublisher::stopUntouchedCursors() {
    for (auto& cursor : cursors_) {
        if (cursor->time() != frameTime_ && cursor->isMoving()) {
            cursor->stop(frameTime_, secondsSince(cursor->time()));
            changed_ = true;
        }
    }
}

void TuioPublisher::commitFrame() {
    if (changed_) {
        sendFrameBundles();
        if (tuio2_) tuio2_->sendFrame(cursors_, frameTime_);
    } else if (cursorKeepAliveMark_ < frameTime_.seconds) {
        cursorKeepAliveMark_ = frameTime_.seconds;
        sendCursorKeepAlive(frameNumber_);
        if (tuio2_) tuio2_->sendKeepAlive(cursors_, frameTime_);
    }
    changed_ = false;
    if (objectKeepAliveMark_ < frameTime_.seconds) {
        objectKeepAliveMark_ = frameTime_.seconds;
        sendEmptyProfile(kObjectProfile);
    }
}

// Keep-alives otherwise ride on committed frames, which come only with
// touches. Without these, a client that lost the datagram of the last touch
// up would keep that cursor pressed until somebody touched the frame again,
// and a client started meanwhile would learn nothing.
void TuioPublisher::sendIdleKeepAlives() {
    sendCursorKeepAlive(-1);
    sendEmptyProfile(kObjectProfile);
    // 2.0 has no frame outside the count: the keep-alive takes the next id.
    if (tuio2_) tuio2_->sendKeepAlive(cursors_, frameTime_);
}

// A client drops a cursor only when it leaves "alive"; a destination that is
// simply forgotten would leave every finger on it pressed for good.
void TuioPublisher::sendFarewell(TouchTime t) {
    if (cursors_.empty()) {
        sendIdleKeepAlives();
        return;
    }
    beginFrame(t);
    while (!cursors_.empty()) removeTuioCursor(cursors_.back().get());
    commitFrame();
}

// Some 270 live cursors fill a datagram with their "alive" list alone. TUIO
// has no way to split that list, so the oldest cursors that fit are listed
// (and only they get "set" messages); the rest are left out of the bundle and
// the cut is counted. A receiver then sees the newest touches vanish, which
// beats an unsendable or corrupt packet.
std::size_t TuioPublisher::aliveCountFor(std::size_t cursors) {
    const std::size_t limit = maxAliveIds();
    if (cursors <= limit) return cursors;
    ++truncatedAliveBundles_;
    return limit;
}

void TuioPublisher::startCursorBundle(osc::OutboundPacketStream& stream, std::size_t aliveCount) {
    stream.Clear();
    stream << osc::BeginBundleImmediate << osc::BeginMessage(kCursorProfile) << "alive";
    for (std::size_t i = 0; i < aliveCount; ++i)
        stream << static_cast<osc::int32>(cursors_[i]->sessionId());
    stream << osc::EndMessage;
}

void TuioPublisher::finishAndSend(osc::OutboundPacketStream& stream, const char* profile) {
    finishAndSend(stream, profile, frameNumber_);
}

void TuioPublisher::finishAndSend(osc::OutboundPacketStream& stream, const char* profile,
                                  std::int32_t frameNumber) {
    // Only reached with a sink: the senders return before encoding without one.
    stream << osc::BeginMessage(profile) << "fseq" << static_cast<osc::int32>(frameNumber)
           << osc::EndMessage << osc::EndBundle;
    sink_->send(stream.Data(), stream.Size());
}

namespace {

// A "set" message up to its values: size prefix 52, address, type tags
// (",sifffff" and its padding), "set".
constexpr char kSetPrefix[32] = {0,   0,   0,   52,  '/', 't', 'u', 'i', 'o', '/', '2',
                                 'D', 'c', 'u', 'r', 0,   ',', 's', 'i', 'f', 'f', 'f',
                                 'f', 'f', 0,   0,   0,   0,   's', 'e', 't', 0};
constexpr std::size_t kSetSize = sizeof kSetPrefix + 24;
// "fseq" up to its value: size prefix 28, address, ",si", "fseq".
constexpr char kFseqPrefix[28] = {0,   0,   0,   28,  '/', 't', 'u', 'i', 'o', '/', '2', 'D', 'c', 'u',
                                  'r', 0,   ',', 's', 'i', 0,   'f', 's', 'e', 'q', 0,   0,   0,   0};
constexpr std::size_t kFseqSize = sizeof kFseqPrefix + 4;
static_assert(kSetSize + kFseqSize == TuioPublisher::kRoomForSetAndFseq, "set and fseq are 88 bytes");

}  // namespace

// The frame bundles are laid into the packet directly: the bundle header and
// the "alive" message are written once and stay in place for every datagram
// of the frame, and each "set" is a fixed prefix and six values. The bytes
// are those oscpack makes of the same messages.
void TuioPublisher::sendFrameBundles() {
    const std::size_t aliveCount = aliveCountFor(cursors_.size());
    // Without a socket nobody reads the bytes; a frame of hundreds of cursors
    // would otherwise still cost hundreds of encoded datagrams.
    if (!sink_) return;
    using oscbytes::put32;
    using oscbytes::putFloat;
    char* const p = packet_.data();
    std::memcpy(p, oscbytes::kBundleHeader, sizeof oscbytes::kBundleHeader);
    const std::size_t tagBytes = oscbytes::padded4(aliveCount + 3);
    const std::size_t aliveSize = 12 + tagBytes + 8 + 4 * aliveCount;
    char* m = p + kBundleHeaderSize;
    put32(m, static_cast<std::uint32_t>(aliveSize));
    std::memcpy(m + 4, kCursorProfile, 12);
    char* tags = m + 16;
    std::memset(tags, 0, tagBytes);
    tags[0] = ',';
    tags[1] = 's';
    std::memset(tags + 2, 'i', aliveCount);
    std::memcpy(tags + tagBytes, "alive\0\0\0", 8);
    char* ids = tags + tagBytes + 8;
    for (std::size_t i = 0; i < aliveCount; ++i)
        put32(ids + 4 * i, static_cast<std::uint32_t>(cursors_[i]->sessionId()));
    const std::size_t prefix = kBundleHeaderSize + 4 + aliveSize;
    std::size_t used = prefix;

    const auto finish = [&] {
        std::memcpy(p + used, kFseqPrefix, sizeof kFseqPrefix);
        put32(p + used + sizeof kFseqPrefix, static_cast<std::uint32_t>(frameNumber_));
        sink_->send(p, used + kFseqSize);
        used = prefix;
    };
    for (std::size_t i = 0; i < aliveCount; ++i) {
        if (kPacketCapacity - used < kRoomForSetAndFseq) finish();
        const TuioCursor& cursor = *cursors_[i];
        if (cursor.time() != frameTime_) continue;
        char* set = p + used;
        std::memcpy(set, kSetPrefix, sizeof kSetPrefix);
        set += sizeof kSetPrefix;
        put32(set, static_cast<std::uint32_t>(cursor.sessionId()));
        putFloat(set + 4, cursor.x());
        putFloat(set + 8, cursor.y());
        const TuioCursor::Motion& motion = cursor.motion();
        putFloat(set + 12, motion.xSpeed);
        putFloat(set + 16, motion.ySpeed);
        putFloat(set + 20, motion.accel);
        used += kSetSize;
    }
    finish();
}

void TuioPublisher::sendCursorKeepAlive(std::int32_t frameNumber) {
    const std::size_t aliveCount = aliveCountFor(cursors_.size());
    if (!sink_) return;
    osc::OutboundPacketStream stream(packet_.data(), packet_.size());
    try {
        startCursorBundle(stream, aliveCount);
        finishAndSend(stream, kCursorProfile, frameNumber);
    } catch (const std::exception&) {
        ++droppedBundles_;
    }
}

void TuioPublisher::sendEmptyProfile(const char* profile) {
    if (!sink_) return;
    osc::OutboundPacketStream stream(packet_.data(), packet_.size());
    try {
        stream << osc::BeginBundleImmediate << osc::BeginMessage(profile) << "alive"
               << osc::EndMessage;
        finishAndSend(stream, profile);
    } catch (const std::exception&) {
        ++droppedBundles_;
    }
}

}  // namespace TUIO
