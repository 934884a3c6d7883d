#pragma once
// The touch contacts of every frame, kept as the system's touch injection
// wants them: each touch a contact with a pointer id of its own (0 .. 255,
// unique across all frames), down in one injected frame, in every later one
// until it goes up where the system last had it.
//
// The library's touch events arrive per frame (known by the frame's endpoint
// key, its TUIO port) between a begin and a commit, as for TUIO. They only
// change the book; nextFrame() then answers the frame to inject: every
// contact of every frame that is down or changes, in the order they came
// down, which is the order of the TUIO "alive" lists. Held contacts are in
// it too (the system cancels a contact that is not re-sent). What the
// system did with that frame is told back (delivered(), refused()); until
// then the book stands as it was, so a frame the system was not ready for is
// built again the same.
//
// A contact lives exactly as long as its TUIO cursor: from the touch's down
// (or first move) to its up, however long it is held still. Rules the events
// follow, as on the TUIO side: a down for a touch already down does nothing;
// a move of an unknown touch brings it down; an up of an unknown touch does
// nothing; a touch that comes down and goes up within one frame is never
// seen. Further:
// - Contacts end without their finger (cancelled, so that no tap or drop
//   completes) when their frame goes or its display changes, and the system
//   ends them all when the desktop changes; such a touch then stays out
//   until it lifts.
// - At most kMaxContacts are live at once; a touch that comes down beyond
//   them is left out, for its whole life, and counted.
// - A position that is not a number never reaches a contact: a new touch
//   with one is not taken, a move with one keeps the last position.
// - Events of a frame without a display, whose display has no area or does
//   not lie on the desktop, are left out.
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
    // Touches kept out (beyond the limit, or cancelled while their finger
    // stays) are remembered, so that they stay out until they lift, up to
    // this many; further ones are only counted.
    static constexpr std::size_t kMaxLeftOutTracked = 256;

    // The display of a frame; replaces the one set before.
    void setDisplay(std::int32_t frameKey, const DisplayMapping& mapping);
    // Null for a frame without a display.
    const DisplayMapping* display(std::int32_t frameKey) const;
    // Every frame with a display, by key.
    const std::map<std::int32_t, DisplayMapping>& displays() const { return displays_; }
    // The desktop, where known: a display must lie on it to take touches.
    void setDesktop(const platform::DesktopRect& desktop);
    // The frame's touches become contacts: it has a display with area, on
    // the desktop where that is known.
    bool takesTouches(std::int32_t frameKey) const;

    // The library's events.
    void touchDown(std::int32_t frameKey, std::int32_t touchId, float x, float y);
    void touchMove(std::int32_t frameKey, std::int32_t touchId, float x, float y);
    void touchUp(std::int32_t frameKey, std::int32_t touchId);

    // Ends the frame's contacts without their fingers; its touches stay out
    // until they lift.
    void cancelFrame(std::int32_t frameKey);
    void cancelAll();
    // Cancels the frame's contacts and forgets the frame, its display too.
    void removeFrame(std::int32_t frameKey);

    // The frame to inject now: every contact down on the system or
    // changing; empty when there is none. Valid until the next call; the
    // book changes only when told what became of it.
    const std::vector<platform::TouchContact>& nextFrame();
    // The system took the last frame built.
    void delivered();
    // The system refused it and ended every contact: the contacts that were
    // going stay gone, the others come down afresh in the next frame.
    void refused();
    // The system cancelled every contact by itself (it does on a display
    // change): their touches stay out until they lift.
    void cancelledBySystem();

    // A frame is due now and then: some contact is down on the system, or
    // waits to come down or go up.
    bool anyToInject() const;

    // Touches left out by the limit since the start.
    std::uint64_t leftOutCount() const { return leftOut_; }
    // Contacts with a pointer id (left-out touches are not counted).
    std::size_t liveCount() const { return ids_.count(); }

private:
    static constexpr std::uint32_t kNoPointer = UINT32_MAX;

    struct Contact {
        std::int32_t frameKey = 0;
        std::int32_t touchId = 0;
        std::uint32_t pointerId = kNoPointer;  // kNoPointer: kept out until it lifts
        platform::TouchContact at;              // where the library has it now
        platform::TouchContact shown;           // where the system has it, while onSystem
        bool onSystem = false;                  // down on the system
        bool lifted = false;                    // the library lifted it
        bool cancelled = false;                 // to be cancelled on the system
        bool forgotten = false;                 // its frame went: no trace stays
    };

    Contact* find(std::int32_t frameKey, std::int32_t touchId);
    void bringDown(std::int32_t frameKey, std::int32_t touchId, const platform::TouchContact& at);
    void place(const DisplayMapping& mapping, const PixelPoint& p, platform::TouchContact& out) const;
    // After the system has taken (stillDown) or refused the last frame: the
    // contacts that went free their ids, the others are down on the system
    // or not.
    void settle(bool stillDown);
    void eraseKeptOut(std::size_t index);

    std::map<std::int32_t, DisplayMapping> displays_;
    bool desktopKnown_ = false;
    platform::DesktopRect desktop_;
    std::vector<Contact> contacts_;  // in the order they came down
    std::bitset<kMaxContacts> ids_;  // pointer ids in use
    std::size_t leftOutTracked_ = 0;
    std::uint64_t leftOut_ = 0;
    std::vector<platform::TouchContact> frame_;
};

}  // namespace vexitra::touchinput
