/*
 * Turns the touches of all frames into the contact list of each injection and tracks what the
 * system holds down. Touch events only change the stored contacts; nextFrame() builds the list
 * from them, and delivered(), refused() or cancelledBySystem() then settles it. That call must
 * come before further touch events, or a lift that was never sent would be dropped as if it had
 * been. A contact whose pointerId is kNoPointer is kept out: remembered until its touch lifts, but
 * not injected.
 */
#include "service/touchinput/TouchContacts.h"

#include <algorithm>

namespace vexitra::touchinput {

using Phase = platform::TouchContact::Phase;

void TouchContacts::setDisplay(std::int32_t frameKey, const DisplayMapping& mapping) {
    displays_[frameKey] = mapping;
}

const DisplayMapping* TouchContacts::display(std::int32_t frameKey) const {
    auto it = displays_.find(frameKey);
    return it == displays_.end() ? nullptr : &it->second;
}

void TouchContacts::setDesktop(const platform::DesktopRect& desktop) {
    desktop_ = desktop;
    desktopKnown_ = true;
}

// Until setDesktop() has been called, a display with an area is enough.
bool TouchContacts::takesTouches(std::int32_t frameKey) const {
    const DisplayMapping* mapping = display(frameKey);
    if (mapping == nullptr || !mapping->hasArea()) return false;
    return !desktopKnown_ || mapping->liesWithin(desktop_);
}

// Passes over lifted and forgotten contacts, so a touch id used again before the next settle gets
// a new contact beside the old one. Cancelled and kept-out contacts are found, which stops their
// moves from starting another.
TouchContacts::Contact* TouchContacts::find(std::int32_t frameKey, std::int32_t touchId) {
    for (Contact& contact : contacts_)
        if (contact.frameKey == frameKey && contact.touchId == touchId && !contact.lifted && !contact.forgotten)
            return &contact;
    return nullptr;
}

void TouchContacts::place(const DisplayMapping& mapping, const PixelPoint& p, platform::TouchContact& out) const {
    out.x = p.x;
    out.y = p.y;
    mapping.contactArea(p, out.areaLeft, out.areaTop, out.areaRight, out.areaBottom);
}

void TouchContacts::bringDown(std::int32_t frameKey, std::int32_t touchId, const platform::TouchContact& at) {
    Contact contact;
    contact.frameKey = frameKey;
    contact.touchId = touchId;
    contact.at = at;
    if (ids_.all()) {
        ++leftOut_;
        // Remembered so that its moves do not bring it down the moment
        // another contact lifts: a touch appearing mid-gesture would be a
        // tap or a drag its user never made.
        if (leftOutTracked_ == kMaxLeftOutTracked) return;
        ++leftOutTracked_;
    } else {
        // The lowest free id: ids stay small, as a digitizer's do.
        std::uint32_t id = 0;
        while (ids_.test(id)) ++id;
        // With ids 0 and 2 taken, the new contact gets 1. The search ends because at least one id
        // is free here.
        ids_.set(id);
        contact.pointerId = id;
    }
    contacts_.push_back(contact);
}

void TouchContacts::touchDown(std::int32_t frameKey, std::int32_t touchId, float x, float y) {
    if (!takesTouches(frameKey)) return;
    // A down for a touch already down: the system has it where it is.
    if (find(frameKey, touchId) != nullptr) return;
    // takesTouches() has found this display, so at() does not throw.
    const DisplayMapping& mapping = displays_.at(frameKey);
    PixelPoint p;
    if (!mapping.map(x, y, p)) return;
    platform::TouchContact at;
    place(mapping, p, at);
    bringDown(frameKey, touchId, at);
}

void TouchContacts::touchMove(std::int32_t frameKey, std::int32_t touchId, float x, float y) {
    if (!takesTouches(frameKey)) return;
    const DisplayMapping& mapping = displays_.at(frameKey);
    PixelPoint p;
    const bool mapped = mapping.map(x, y, p);
    if (Contact* contact = find(frameKey, touchId)) {
        if (mapped && contact->pointerId != kNoPointer && !contact->cancelled) place(mapping, p, contact->at);
        // Returns for a kept-out or cancelled contact too: its moves are swallowed and bring
        // nothing down.
        return;
    }
    if (!mapped) return;
    platform::TouchContact at;
    place(mapping, p, at);
    // A touch without a contact starts at its move, for instance when its down came while the
    // frame took no touches.
    bringDown(frameKey, touchId, at);
}

void TouchContacts::touchUp(std::int32_t frameKey, std::int32_t touchId) {
    Contact* contact = find(frameKey, touchId);
    if (contact == nullptr) return;
    // A kept-out contact has nothing to send and goes at once. One with an id stays until the
    // settle, so that nextFrame() can still send its up.
    if (contact->pointerId == kNoPointer)
        eraseKeptOut(static_cast<std::size_t>(contact - contacts_.data()));
    else
        contact->lifted = true;
}

// Only for an entry without an id: leftOutTracked_ counts exactly those.
void TouchContacts::eraseKeptOut(std::size_t index) {
    contacts_.erase(contacts_.begin() + static_cast<std::ptrdiff_t>(index));
    --leftOutTracked_;
}

// Lifted contacts are left alone and still end with an up.
void TouchContacts::cancelFrame(std::int32_t frameKey) {
    for (Contact& contact : contacts_)
        if (contact.frameKey == frameKey && contact.pointerId != kNoPointer && !contact.lifted)
            contact.cancelled = true;
}

void TouchContacts::cancelAll() {
    for (Contact& contact : contacts_)
        if (contact.pointerId != kNoPointer && !contact.lifted) contact.cancelled = true;
}

void TouchContacts::removeFrame(std::int32_t frameKey) {
    cancelFrame(frameKey);
    // Goes backwards, because eraseKeptOut() shifts the entries after the index.
    for (std::size_t i = contacts_.size(); i-- > 0;) {
        if (contacts_[i].frameKey != frameKey) continue;
        if (contacts_[i].pointerId == kNoPointer)
            eraseKeptOut(i);
        else
            contacts_[i].forgotten = true;
    }
    displays_.erase(frameKey);
}

const std::vector<platform::TouchContact>& TouchContacts::nextFrame() {
    frame_.clear();
    for (const Contact& contact : contacts_) {
        if (contact.pointerId == kNoPointer) continue;
        platform::TouchContact out;
        if (contact.lifted || contact.cancelled) {
            // A contact the system never had down goes without a word; one it
            // has goes up where it last saw it (an up elsewhere is refused,
            // and the refusal cancels every contact).
            if (!contact.onSystem) continue;
            out = contact.shown;
            // A contact cancelled and then lifted before the settle goes out as a cancel.
            out.phase = contact.cancelled ? Phase::Cancel : Phase::Up;
        } else {
            out = contact.at;
            out.phase = contact.onSystem ? Phase::Update : Phase::Down;
        }
        out.pointerId = contact.pointerId;
        frame_.push_back(out);
    }
    return frame_;
}

void TouchContacts::delivered() { settle(true); }

void TouchContacts::refused() { settle(false); }

// Marks the contacts first, so that the settle turns those whose touch is still down into kept-out
// ones. After refused(), the unmarked ones keep their ids and are sent down again.
void TouchContacts::cancelledBySystem() {
    cancelAll();
    settle(false);
}

// Closes the gaps in place while it walks: kept never passes the entry being read, so nothing
// unread is overwritten.
void TouchContacts::settle(bool stillDown) {
    std::size_t kept = 0;
    for (Contact& contact : contacts_) {
        if (contact.pointerId != kNoPointer) {
            if (contact.lifted || contact.cancelled) {
                // The id is freed only here, not at the lift, so no new contact can take it while
                // the system may still hold the old one.
                ids_.reset(contact.pointerId);
                // Dropped for good: the touch has ended, its frame is gone, or no more kept-out
                // contacts can be remembered.
                if (contact.lifted || contact.forgotten || leftOutTracked_ == kMaxLeftOutTracked) continue;
                // Its finger is still there: kept out until it lifts.
                ++leftOutTracked_;
                contact.pointerId = kNoPointer;
                contact.onSystem = false;
                contact.cancelled = false;
            } else {
                // After a refusal this is false, so the next frame sends the contact as a down at
                // its current place. shown moves on only with a delivery, since a later up must
                // match what the system last saw.
                contact.onSystem = stillDown;
                if (stillDown) contact.shown = contact.at;
            }
        }
        contacts_[kept++] = contact;
    }
    contacts_.resize(kept);
}

// Also true for a contact that came down and lifted between two injections. nextFrame() then gives
// an empty list, and the contact keeps its id until a settle.
bool TouchContacts::anyToInject() const {
    return std::any_of(contacts_.begin(), contacts_.end(),
                       [](const Contact& c) { return c.pointerId != kNoPointer; });
}

}  // namespace vexitra::touchinput
