#pragma once
// What a page that connects mid-stream must see first: the cursors alive on
// a TUIO port right now. The mirror learns them from the very bundles that
// the port sends (the latest "alive" list and each cursor's latest "set"),
// so it needs nothing from the touch path and is always exactly as far as
// the stream that it has been shown.
//
// Threading: none of its own; used under the WebSocket hub's clients lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "service/tuio/Tuio2Mirror.h"

namespace vexitra {
namespace websocket {

class CursorMirror {
public:
    // Takes one OSC packet as the port sent it. Packets that are not TUIO
    // 2Dcur bundles, or that cannot be read, change nothing.
    void observe(const char* packet, std::size_t size);

    // One bundle: "/tuio/2Dcur" "alive" with the current list, a "set" for
    // each live cursor whose position is known (in "alive" order), "fseq" -1.
    // On a port that sends TUIO 2.0 (--tuio-version), the same in 2.0 form.
    std::vector<char> catchUpBundle() const;
    // True between the bundles of a TUIO 2.0 frame split over several
    // datagrams. A catch-up made then would carry the frame's id with only
    // part of it, and a client drops the rest of a frame whose id it has
    // taken: a newcomer is caught up once the frame is whole. (A 1.1 bundle
    // carries the whole alive list and is taken by itself.)
    bool midFrame() const { return tuio2_.midFrame(); }

    const std::vector<std::int32_t>& alive() const { return alive_; }

private:
    // x, y, X, Y, m of a cursor's latest "set".
    using SetArguments = std::array<float, 5>;

    std::vector<std::int32_t> alive_;
    std::map<std::int32_t, SetArguments> sets_;
    TUIO::Tuio2Mirror tuio2_;
};

}  // namespace websocket
}  // namespace vexitra
