#pragma once
// Sends the live touch cursors of one TUIO destination as TUIO 1.1 "2Dcur"
// bundles (plus empty "2Dobj" keep-alives), one OSC bundle per datagram of at
// most 1500 bytes.
//
// Threading: none of its own; every call must come from one thread (the
// service's main thread). Ownership: the publisher owns its cursors; a cursor
// pointer handed out stays valid until the cursor is removed.
//
// A publisher without a sink keeps all its bookkeeping but sends nothing.
//
// Beside (or instead of) the 1.1 bundles it can send the same cursors as
// TUIO 2.0 (see Tuio2Stream): both forms come from one cursor list, so
// session ids, frames and keep-alives are the same in each.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service/tuio/CursorIndex.h"
#include "service/tuio/DatagramSink.h"
#include "service/tuio/TouchTime.h"
#include "service/tuio/Tuio2Stream.h"
#include "service/tuio/TuioCursor.h"

namespace osc {
class OutboundPacketStream;
}

namespace TUIO {

class TuioPublisher {
public:
    static constexpr std::size_t kPacketCapacity = 1500;
    // Room that a "set" message (56 bytes) plus the closing "fseq" (32 bytes)
    // need in a bundle.
    static constexpr std::size_t kRoomForSetAndFseq = 88;

    // Sets up with the given sink and current time, then sends the cursor and
    // object creation bundles. A null sink prints "could not create socket".
    TuioPublisher(std::string host, int port, std::unique_ptr<DatagramSink> sink,
                  TouchTime currentTime);
    // With a TUIO 2.0 stream: 1.1 bundles go to `sink` (null for none, and
    // then nothing is printed: the caller tells of sockets it could not
    // make), 2.0 frames to the stream. Sends the creation bundles of each.
    TuioPublisher(std::string host, int port, std::unique_ptr<DatagramSink> sink,
                  std::unique_ptr<Tuio2Stream> tuio2, TouchTime currentTime);
    // The real thing: a UDP socket to host:port and the system's time.
    static std::unique_ptr<TuioPublisher> create(const std::string& host, int port);

    ~TuioPublisher();
    TuioPublisher(const TuioPublisher&) = delete;
    TuioPublisher& operator=(const TuioPublisher&) = delete;

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    bool hasSocket() const { return sink_ != nullptr; }
    // Null without a 2.0 stream.
    const Tuio2Stream* tuio2() const { return tuio2_.get(); }

    void beginFrame(TouchTime t);
    // Appends the cursor to the list.
    TuioCursor* addTuioCursor(std::unique_ptr<TuioCursor> cursor);
    // Takes (x, y) at the frame time unless the cursor already moved in this frame.
    void updateTuioCursor(TuioCursor* cursor, float x, float y) {
        if (cursor == nullptr || cursor->time() == frameTime_) return;
        cursor->update(x, y, frameTime_, secondsSince(cursor->time()));
        changed_ = true;
    }
    // Takes the cursor out of the list and destroys it.
    void removeTuioCursor(TuioCursor* cursor);
    // Stops every moving cursor that took no position in this frame.
    void stopUntouchedCursors();
    // Sends the frame, or the keep-alives when nothing changed. Never throws.
    void commitFrame();
    // For a quiet spell without frames: the cursor "alive" with the current
    // list under "fseq" -1, which TUIO clients take as a redundant bundle
    // outside the frame count, then the object keep-alive. Frame number,
    // frame time and keep-alive marks stay as they are. Never throws.
    void sendIdleKeepAlives();
    // For a destination no frame wants any more: removes every cursor and
    // tells the clients that nothing is alive, in a frame of its own at time
    // t when cursors were alive, else with the keep-alives above. Never throws.
    void sendFarewell(TouchTime t);
    std::int32_t nextSessionId() { return sessionCounter_++; }

    // First cursor with that id, in list order; null when there is none.
    TuioCursor* findCursor(std::int32_t cursorId) const {
        const CursorIndex::Entry* entry = byId_.find(cursorId);
        return entry == nullptr ? nullptr : entry->first;
    }
    std::size_t cursorCount() const { return cursors_.size(); }
    // The ids of the live cursors, in list order.
    std::vector<std::int32_t> cursorIds() const {
        std::vector<std::int32_t> ids;
        ids.reserve(cursors_.size());
        for (const auto& cursor : cursors_) ids.push_back(cursor->cursorId());
        return ids;
    }
    TouchTime frameTime() const { return frameTime_; }
    std::int32_t frameNumber() const { return frameNumber_; }

    // Bundles whose "alive" list had to be cut short to fit one datagram.
    std::uint64_t truncatedAliveBundles() const { return truncatedAliveBundles_; }
    // Bundles dropped because they could not be encoded.
    std::uint64_t droppedBundles() const { return droppedBundles_; }

    // How many session ids an "alive" message may carry so that one "set"
    // and the closing "fseq" still fit behind it in one datagram.
    static std::size_t maxAliveIds();

private:
    void start(TouchTime currentTime);
    float secondsSince(TouchTime from) {
        if (from != stepFrom_ || frameTime_ != stepTo_) learnStep(from);
        return stepSeconds_;
    }
    void learnStep(TouchTime from);
    void startCursorBundle(osc::OutboundPacketStream& stream, std::size_t aliveCount);
    void finishAndSend(osc::OutboundPacketStream& stream, const char* profile);
    void finishAndSend(osc::OutboundPacketStream& stream, const char* profile,
                       std::int32_t frameNumber);
    void sendFrameBundles();
    void sendCursorKeepAlive(std::int32_t frameNumber);
    void sendEmptyProfile(const char* profile);
    std::size_t aliveCountFor(std::size_t cursors);

    std::string host_;
    int port_;
    std::unique_ptr<DatagramSink> sink_;
    std::unique_ptr<Tuio2Stream> tuio2_;
    std::array<char, kPacketCapacity> packet_{};
    std::vector<std::unique_ptr<TuioCursor>> cursors_;
    // The first cursor of each id in list order and how many have that id:
    // every touch event looks its cursor up, and a frame may hold hundreds.
    CursorIndex byId_;
    TouchTime frameTime_;
    // The seconds from `stepFrom_` to the frame time: the cursors of a frame
    // mostly last moved in one and the same earlier frame, and the
    // conversion is a division that every update would otherwise wait for.
    TouchTime stepFrom_;
    TouchTime stepTo_;
    float stepSeconds_ = 0.0f;
    std::int32_t frameNumber_ = -1;
    std::int32_t sessionCounter_ = 1;
    bool changed_ = false;
    std::int32_t cursorKeepAliveMark_ = 0;
    std::int32_t objectKeepAliveMark_ = 0;
    std::uint64_t truncatedAliveBundles_ = 0;
    std::uint64_t droppedBundles_ = 0;
};

}  // namespace TUIO
