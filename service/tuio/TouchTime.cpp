#include "service/tuio/TouchTime.h"

#include "platform/Clock.h"

namespace TUIO {

TouchTime TouchTime::fromMilliseconds(std::uint64_t ms) {
    TouchTime t;
    t.seconds = static_cast<std::int32_t>(ms / 1000);
    t.microseconds = static_cast<std::int32_t>((ms % 1000) * 1000);
    return t;
}

TouchTime TouchTime::now() { return fromMilliseconds(platform::tickCountMs()); }

TouchTime operator-(const TouchTime& a, const TouchTime& b) {
    TouchTime d;
    d.seconds = a.seconds - b.seconds;
    d.microseconds = a.microseconds - b.microseconds;
    if (d.microseconds < 0) {
        d.microseconds += 1000000;
        d.seconds -= 1;
    }
    return d;
}

float TouchTime::totalSeconds() const {
    // In 64 bits: a time (or a difference to time zero) can be the whole
    // uptime, whose milliseconds overflow int32 after 24.8 days.
    const std::int64_t ms = static_cast<std::int64_t>(seconds) * 1000 + microseconds / 1000;
    return static_cast<float>(ms) / 1000.0f;
}

}  // namespace TUIO
