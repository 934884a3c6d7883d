#pragma once
// One touch event as the frame library hands it to the TUIO callback.

#include <cstdint>

namespace vexitra {

struct TouchEvent {
    std::int32_t endpointKey = 0;  // the frame's TuioPort, 0..65535
    std::int32_t touchId = 0;
    std::int32_t eventType = 0;  // 1 up, 2 down, 3 move; other values: no touch action
    float x = 0.0f;
    float y = 0.0f;
    std::int32_t beginFrame = 0;
    std::int32_t commitFrame = 0;
};

enum TouchEventType : std::int32_t {
    kTouchUp = 1,
    kTouchDown = 2,
    kTouchMove = 3,
};

}  // namespace vexitra
