#pragma once
// The touch contacts of every frame, kept as the system's touch injection
// wants them: each touch a contact with a pointer id of its own (0 .. 255,
// unique across all frames), down in one injected frame, updated in every
// later one, lifted at its last injected position.
//
// The library's touch events arrive per frame (known by the frame's endpoint
// key, its TUIO port) between a begin and a commit, as for TUIO. They only
// change the book; commitFrame() then answers the frame to inject: every
// live contact of every frame, in the order they came down, which is the
// order of the TUIO "alive" lists. Held contacts are in it too (the system
// cancels a contact that is not re-sent).
//
// Rules the events follow, as on the TUIO side: a down for a touch already
// down does nothing; a move of an unknown touch brings it down; an up of an
// unknown touch does nothing; a touch that comes down and goes up within one
// frame is never seen. Further:
// - A contact the library has not reported (down or move) for kLostLiftMs is
//   lifted: an up the library lost, or a frame unplugged.
// - At most kMaxContacts are live at once; a touch that comes down beyond
//   them is left out, for its whole life, and counted.
// - A position that is not a number never reaches a contact: a new touch
//   with one is not taken, a move with one keeps the last position.
// - Events of a frame without a display, or whose display has no area, are
//   left out.
//
// Threading: none; one thread (the service's main thread) makes every call.

#include <bitset>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/TouchInjector.h"
#include "service/touchinput/DisplayMapping.h"

namespace vexitra::touchinput {

class TouchContacts {
public:
    static constexpr std::uint32_t kMaxContacts = platform::TouchInjector::kMaxContacts;
    static constexpr std::uint64_t kLostLiftMs = 1000;
    // Touches left out beyond the limit are remembered (so that they stay
    // out until they lift) up to this many; further ones are only counted.
    static constexpr std::size_t kMaxLeftOutTracked = 256;

    // The display of a frame; replaces the one set before.
    void setDisplay(std::int32_t frameKey, const DisplayMapping& mapping);
    // Null for a frame without a display.
    const DisplayMapping* display(std::int32_t frameKey) const;

    // The library's events, with the time they were taken.
    void touchDown(std::int32_t frameKey, std::int32_t touchId, float x, float y, std::uint64_t nowMs);
    void touchMove(std::int32_t frameKey, std::int32_t touchId, float x, float y, std::uint64_t nowMs);
    void touchUp(std::int32_t frameKey, std::int32_t touchId);

    // A frame was committed: the frame to inject (empty when no contact is
    // live and none was lifted). Lost contacts of every frame are lifted in
    // it. Valid until the next call.
    const std::vector<platform::TouchContact>& commitFrame(std::uint64_t nowMs);
    // No frame came: the frame that lifts the contacts lost by now, with the
    // others held; empty when none is lost.
    const std::vector<platform::TouchContact>& liftLost(std::uint64_t nowMs);
    // Milliseconds from nowMs until the next contact is lost; false when no
    // contact is live.
    bool nextLossIn(std::uint64_t nowMs, std::uint64_t& ms) const;

    // The last frame was not injected; the system may have cancelled every
    // contact, so the live ones all come down afresh in the next frame.
    void injectionFailed();

    // Touches left out by the limit since the start.
    std::uint64_t leftOutCount() const { return leftOut_; }
    // Contacts with a pointer id (left-out touches are not counted).
    std::size_t liveCount() const { return ids_.count(); }

private:
    static constexpr std::uint32_t kNoPointer = UINT32_MAX;

    struct Contact {
        std::int32_t frameKey = 0;
        std::int32_t touchId = 0;
        std::uint32_t pointerId = kNoPointer;  // kNoPointer: left out by the limit
        PixelPoint position;                   // where the library has it now
        PixelPoint injected;                   // where the system has it
        std::uint64_t lastSeenMs = 0;
        bool needsDown = true;  // not down on the system (new, or after a failure)
        bool lifted = false;    // the library lifted it; goes up in the next frame
    };

    Contact* find(std::int32_t frameKey, std::int32_t touchId);
    void bringDown(std::int32_t frameKey, std::int32_t touchId, const PixelPoint& at, std::uint64_t nowMs);
    const std::vector<platform::TouchContact>& buildFrame(std::uint64_t nowMs, bool onlyWhenLost);

    std::map<std::int32_t, DisplayMapping> displays_;
    std::vector<Contact> contacts_;  // in the order they came down
    std::bitset<kMaxContacts> ids_;  // pointer ids in use
    std::size_t leftOutTracked_ = 0;
    std::uint64_t leftOut_ = 0;
    std::vector<platform::TouchContact> frame_;
};

}  // namespace vexitra::touchinput
