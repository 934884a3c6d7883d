#pragma once
// A touch cursor. The cursor id is the device's touch id; it only finds the
// cursor again and is never sent. Final, so that the publisher's loops over
// hundreds of cursors call its accessors directly.

#include "service/tuio/TuioContainer.h"

namespace TUIO {

class TuioCursor final : public TuioContainer {
public:
    TuioCursor(std::int32_t sessionId, std::int32_t cursorId, float x, float y, TouchTime t)
        : TuioContainer(sessionId, x, y, t), cursorId_(cursorId) {}

    std::int32_t cursorId() const { return cursorId_; }

private:
    std::int32_t cursorId_;
};

}  // namespace TUIO
