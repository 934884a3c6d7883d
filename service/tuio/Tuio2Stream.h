#pragma once
// The TUIO 2.0 form of a publisher's cursors: every bundle opens with
// "/tuio2/frm" (frame id, time, sensor dimension, source), carries a
// "/tuio2/ptr" for each cursor that took a position in the frame, and the
// frame's last bundle closes with "/tuio2/alv" listing every live session.
// A frame whose pointers do not fit one datagram goes out as several
// bundles under one frame id; only the last has the alive list, which is
// what tells a client that the frame is complete.
//
// Frame ids start at 1 and rise by one for every frame sent, keep-alives
// included: clients drop a frame whose id is not above the last they took,
// so a keep-alive under an old id would never reach them.
//
// The publisher keeps the cursors and decides when a frame goes; this only
// encodes and sends. Messages are laid down straight into the packet buffer
// from templates built once: the frame header stays in place for every
// bundle of a frame and only its id and time are written per frame.
//
// Threading: the publisher's thread only, but for the flag behind
// leaveOutFlag(), which any thread may set.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service/tuio/DatagramSink.h"
#include "service/tuio/TouchTime.h"
#include "service/tuio/TuioCursor.h"

namespace TUIO {

// Width in the high 16 bits, height in the low 16; a size outside 0..65535
// (the host configuration keeps signed 16-bit values) counts as 0.
std::uint32_t tuio2Dimension(int width, int height);
// "name:instance@0xAABBCCDD", the address as eight upper-case hex digits of
// the IPv4 address with its first octet in the high byte.
std::string tuio2Source(const std::string& name, int instance, std::uint32_t ipv4);
// The OSC time tag of a time: whole seconds in the high 32 bits, the
// microseconds as a binary fraction of a second in the low 32.
std::uint64_t oscTimeTag(TouchTime t);

class Tuio2Stream {
public:
    static constexpr std::size_t kPacketCapacity = 1500;
    // A "/tuio2/ptr" message with its size prefix.
    static constexpr std::size_t kPointerSize = 88;

    // A null sink makes a stream that counts its frames but sends nothing.
    // `frameIds` holds the id of the last frame sent (0 for none); a stream
    // that takes over a destination from another one shares the other's, so
    // that the ids its clients see keep rising. Null: a counter of its own.
    Tuio2Stream(std::unique_ptr<DatagramSink> sink, std::string source, std::uint32_t dimension,
                std::shared_ptr<std::int32_t> frameIds = nullptr);
    Tuio2Stream(const Tuio2Stream&) = delete;
    Tuio2Stream& operator=(const Tuio2Stream&) = delete;

    // One frame at time t: a pointer for each listed cursor whose time is t,
    // then the alive list. Never throws.
    void sendFrame(const std::vector<std::unique_ptr<TuioCursor>>& cursors, TouchTime t);
    // A frame with the alive list and no pointers. Never throws.
    void sendKeepAlive(const std::vector<std::unique_ptr<TuioCursor>>& cursors, TouchTime t);

    // Set from any thread when the destination has become another
    // endpoint's 1.1 port: at its next frame the stream tells its clients
    // that nothing is alive (one empty frame under the next id), closes its
    // sink and sends nothing from then on. The flag goes with the stream;
    // whoever keeps it should keep it weakly.
    std::weak_ptr<std::atomic<bool>> leaveOutFlag() const { return leaveOut_; }

    // The id of the last frame sent, 0 before the first.
    std::int32_t lastFrameId() const { return *frameId_; }
    const std::string& source() const { return source_; }
    std::uint32_t dimension() const { return dimension_; }
    bool hasSink() const { return sink_ != nullptr; }
    // How many session ids an alive list may carry behind the frame header.
    std::size_t maxAliveIds() const { return maxAliveIds_; }
    // Frames whose alive list had to be cut to the oldest cursors that fit.
    std::uint64_t truncatedAliveFrames() const { return truncatedAliveFrames_; }

private:
    void send(const std::vector<std::unique_ptr<TuioCursor>>& cursors, TouchTime t, bool pointers);
    void encode(const std::vector<std::unique_ptr<TuioCursor>>& cursors, TouchTime t, bool pointers);
    void flush();

    std::unique_ptr<DatagramSink> sink_;
    std::string source_;
    std::uint32_t dimension_;
    std::array<char, kPacketCapacity> packet_{};
    // Bundle header and "/tuio2/frm" as laid down at the packet's start.
    std::size_t headerSize_ = 0;
    std::size_t frameIdOffset_ = 0;
    std::size_t maxAliveIds_ = 0;
    std::size_t used_ = 0;
    std::shared_ptr<std::int32_t> frameId_;
    std::uint64_t truncatedAliveFrames_ = 0;
    std::shared_ptr<std::atomic<bool>> leaveOut_ = std::make_shared<std::atomic<bool>>(false);
    // Set once the empty frame has gone: nothing more is sent.
    bool leftOut_ = false;
};

}  // namespace TUIO
