#pragma once
// A TUIO time stamp: whole seconds and microseconds (0..999999), taken from
// the system's millisecond tick count, so every value has millisecond
// resolution. The tick count is 64-bit; its seconds fit the int32 field for
// some 68 years of uptime, so the stamp never wraps in practice.

#include <cstdint>
#include <cstring>

namespace TUIO {

struct TouchTime {
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;

    // Splits a millisecond count into seconds and microseconds.
    static TouchTime fromMilliseconds(std::uint64_t ms);
    // The current time: milliseconds since the system started.
    static TouchTime now();

    // a - b, borrowing a second when the microseconds come out negative.
    friend TouchTime operator-(const TouchTime& a, const TouchTime& b);
    // As one 64-bit word: the publisher compares the time of every cursor
    // several times a frame.
    friend bool operator==(const TouchTime& a, const TouchTime& b) { return a.bits() == b.bits(); }
    friend bool operator!=(const TouchTime& a, const TouchTime& b) { return !(a == b); }

    // The value in seconds, at millisecond resolution (the microseconds are
    // truncated to whole milliseconds first).
    float totalSeconds() const;

private:
    std::uint64_t bits() const {
        std::uint64_t v;
        std::memcpy(&v, this, sizeof v);
        return v;
    }
};

static_assert(sizeof(TouchTime) == 8, "two 32-bit fields, no padding");

}  // namespace TUIO
