#pragma once
// What a WebSocket page that connects to a TUIO 2.0 port mid-stream must see
// first, learnt from the port's own 2.0 bundles: the latest frame header
// (id, time, dimension, source), the alive list and each live pointer's
// latest "/tuio2/ptr". The catch-up is one bundle: that frame header, the
// pointers in alive order and the alive list. It repeats the last frame id,
// which a client that has seen nothing takes, and the next live frame's id
// is above it.
//
// Threading: none; the caller serialises.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TUIO {

class Tuio2Mirror {
public:
    // Takes one packet as the port sent it. Packets without a "/tuio2/frm",
    // or that cannot be read, change nothing. True when it was a 2.0 bundle.
    bool observe(const char* packet, std::size_t size);
    // True once a 2.0 bundle has been seen.
    bool seen() const { return seen_; }
    // True while the last 2.0 bundle seen opened or went on with a frame
    // that its alive list has not closed yet: a frame too large for one
    // datagram has more bundles to come.
    bool midFrame() const { return midFrame_; }
    std::vector<char> catchUpBundle() const;

    const std::vector<std::int32_t>& alive() const { return alive_; }

private:
    struct Pointer {
        std::array<std::int32_t, 3> ids;  // session, type/user, component
        std::array<float, 11> values;     // position on to pressure acceleration
    };
    struct Frame {
        std::int32_t id = 0;
        std::uint64_t time = 1;
        std::int32_t dimension = 0;
        std::string source;
    };

    bool seen_ = false;
    bool midFrame_ = false;
    Frame frame_;
    std::vector<std::int32_t> alive_;
    std::map<std::int32_t, Pointer> pointers_;
};

}  // namespace TUIO
