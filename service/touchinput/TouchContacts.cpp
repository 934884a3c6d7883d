#include "service/touchinput/TouchContacts.h"

#include <algorithm>

namespace vexitra::touchinput {

using Phase = platform::TouchContact::Phase;

namespace {

void placeAt(const DisplayMapping& mapping, const PixelPoint& at, platform::TouchContact& out) {
    out.x = at.x;
    out.y = at.y;
    mapping.contactArea(at, out.areaLeft, out.areaTop, out.areaRight, out.areaBottom);
}

}  // namespace

void TouchContacts::setDisplay(std::int32_t frameKey, const DisplayMapping& mapping) {
    displays_[frameKey] = mapping;
}

const DisplayMapping* TouchContacts::display(std::int32_t frameKey) const {
    auto it = displays_.find(frameKey);
    return it == displays_.end() ? nullptr : &it->second;
}

TouchContacts::Contact* TouchContacts::find(std::int32_t frameKey, std::int32_t touchId) {
    for (Contact& contact : contacts_)
        if (contact.frameKey == frameKey && contact.touchId == touchId && !contact.lifted) return &contact;
    return nullptr;
}

void TouchContacts::bringDown(std::int32_t frameKey, std::int32_t touchId, const PixelPoint& at,
                              std::uint64_t nowMs) {
    Contact contact;
    contact.frameKey = frameKey;
    contact.touchId = touchId;
    contact.position = at;
    contact.injected = at;
    contact.lastSeenMs = nowMs;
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
        ids_.set(id);
        contact.pointerId = id;
    }
    contacts_.push_back(contact);
}

void TouchContacts::touchDown(std::int32_t frameKey, std::int32_t touchId, float x, float y,
                              std::uint64_t nowMs) {
    const DisplayMapping* mapping = display(frameKey);
    if (mapping == nullptr) return;
    if (Contact* contact = find(frameKey, touchId)) {
        // Still there: the library saw it, whatever else it says.
        contact->lastSeenMs = nowMs;
        return;
    }
    PixelPoint at;
    if (!mapping->map(x, y, at)) return;
    bringDown(frameKey, touchId, at, nowMs);
}

void TouchContacts::touchMove(std::int32_t frameKey, std::int32_t touchId, float x, float y,
                              std::uint64_t nowMs) {
    const DisplayMapping* mapping = display(frameKey);
    if (mapping == nullptr) return;
    PixelPoint at;
    const bool mapped = mapping->map(x, y, at);
    if (Contact* contact = find(frameKey, touchId)) {
        contact->lastSeenMs = nowMs;
        if (mapped) contact->position = at;
        return;
    }
    if (mapped) bringDown(frameKey, touchId, at, nowMs);
}

void TouchContacts::touchUp(std::int32_t frameKey, std::int32_t touchId) {
    if (Contact* contact = find(frameKey, touchId)) contact->lifted = true;
}

const std::vector<platform::TouchContact>& TouchContacts::commitFrame(std::uint64_t nowMs) {
    return buildFrame(nowMs, false);
}

const std::vector<platform::TouchContact>& TouchContacts::liftLost(std::uint64_t nowMs) {
    return buildFrame(nowMs, true);
}

const std::vector<platform::TouchContact>& TouchContacts::buildFrame(std::uint64_t nowMs,
                                                                     bool onlyWhenLost) {
    frame_.clear();
    const auto lost = [nowMs](const Contact& c) {
        return nowMs >= c.lastSeenMs && nowMs - c.lastSeenMs >= kLostLiftMs;
    };
    if (onlyWhenLost &&
        std::none_of(contacts_.begin(), contacts_.end(), [&](const Contact& c) { return lost(c); }))
        return frame_;

    // Kept contacts move down in place, in their order.
    std::size_t kept = 0;
    for (Contact& contact : contacts_) {
        const bool goes = contact.lifted || lost(contact);
        if (contact.pointerId == kNoPointer) {
            if (goes)
                --leftOutTracked_;
            else
                contacts_[kept++] = contact;
            continue;
        }
        platform::TouchContact out;
        out.pointerId = contact.pointerId;
        // Contacts only come from frames with a display, and displays stay.
        const DisplayMapping& mapping = displays_.at(contact.frameKey);
        if (goes) {
            // A contact the system never had down goes without a word; one it
            // has goes up where it last saw it (an up elsewhere is refused,
            // and the refusal cancels every contact).
            if (!contact.needsDown) {
                out.phase = Phase::Up;
                placeAt(mapping, contact.injected, out);
                frame_.push_back(out);
            }
            ids_.reset(contact.pointerId);
            continue;
        }
        out.phase = contact.needsDown ? Phase::Down : Phase::Update;
        placeAt(mapping, contact.position, out);
        frame_.push_back(out);
        contact.needsDown = false;
        contact.injected = contact.position;
        contacts_[kept++] = contact;
    }
    contacts_.resize(kept);
    return frame_;
}

bool TouchContacts::nextLossIn(std::uint64_t nowMs, std::uint64_t& ms) const {
    bool any = false;
    std::uint64_t earliest = UINT64_MAX;
    for (const Contact& contact : contacts_) {
        any = true;
        earliest = std::min(earliest, contact.lastSeenMs);
    }
    if (!any) return false;
    const std::uint64_t due = earliest + kLostLiftMs;
    ms = due > nowMs ? due - nowMs : 0;
    return true;
}

void TouchContacts::injectionFailed() {
    for (Contact& contact : contacts_) contact.needsDown = true;
}

}  // namespace vexitra::touchinput
