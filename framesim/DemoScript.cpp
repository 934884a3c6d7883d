/*
 * Builds the built-in script in memory: one frame with its host settings, then a list of touch
 * events in rising time order. The clock "at" is carried from the circle loop into the pinch loop,
 * so the second gesture follows the first whatever the step counts are. The script is returned by
 * value and no state is kept between calls.
 */
#include "framesim/DemoScript.h"

#include <cmath>

#include "devicelib/TextConversions.h"

namespace framesim {

namespace {

constexpr std::uint32_t kStepMs = 25;
constexpr int kCircleSteps = 60;  // 1.5 s around
constexpr int kPinchSteps = 40;   // 1 s together
constexpr std::uint32_t kPauseMs = 500;
constexpr std::uint32_t kLoopMs = 4000;

TouchEventSpec touch(std::uint32_t at, int id, int type, float x, float y, bool begin, bool commit) {
    TouchEventSpec e;
    e.atMs = at;
    e.port = kDemoTuioPort;
    e.touchId = id;
    e.eventType = type;
    e.x = x;
    e.y = y;
    e.beginFrame = begin ? 1 : 0;
    e.commitFrame = commit ? 1 : 0;
    return e;
}

constexpr int kUp = 1;
constexpr int kDown = 2;
constexpr int kMove = 3;

// Step 0 is tested first, so a gesture needs a lastStep of at least 1 to get both its down and its
// up.
int typeForStep(int step, int lastStep) {
    return step == 0 ? kDown : step == lastStep ? kUp : kMove;
}

}  // namespace

SimScript demoScript() {
    SimScript script;
    FrameSpec frame;
    frame.name = "Vexitra/Demo";
    frame.version = "1.00";
    frame.usbIndex = kDemoUsbIndex;
    frame.touchParam = defaultTouchParam();
    vexitra::HostConfig host = blankHostConfig();
    host.DisplayNo = 1;
    host.TuioMode = 1;
    host.MouseEmulation = 0;
    host.ResolutionX = 1920;
    host.ResolutionY = 1080;
    host.TuioPort = kDemoTuioPort;
    vexitra::setFieldText(host.TuioAddress, sizeof host.TuioAddress, "127.0.0.1");
    vexitra::setFieldText(host.UsbPort, sizeof host.UsbPort, "USB1");
    frame.host = host;
    script.frames.push_back(frame);

    // One finger once around a circle: each event is a frame of its own.
    const float pi = 3.14159265f;
    std::uint32_t at = 0;
    for (int step = 0; step <= kCircleSteps; ++step, at += kStepMs) {
        const float angle = 2 * pi * step / kCircleSteps;
        script.touches.push_back(touch(at, 1, typeForStep(step, kCircleSteps),
                                       0.5f + 0.2f * std::cos(angle),
                                       0.5f + 0.2f * std::sin(angle), true, true));
    }

    // Two fingers pinching together: both touches of a step share one frame,
    // the first opens it and the second commits it.
    at += kPauseMs;
    for (int step = 0; step <= kPinchSteps; ++step, at += kStepMs) {
        // t runs from 0 to 1: finger 2 goes from x 0.3 to 0.45 and finger 3 from 0.7 to 0.55, so
        // they end 0.1 apart.
        const float t = static_cast<float>(step) / kPinchSteps;
        const int type = typeForStep(step, kPinchSteps);
        script.touches.push_back(touch(at, 2, type, 0.3f + 0.15f * t, 0.5f, true, false));
        script.touches.push_back(touch(at, 3, type, 0.7f - 0.15f * t, 0.5f, false, true));
    }
    // The circle ends at 1500 ms and the pinch runs from 2025 to 3025 ms, which leaves 975 ms
    // before the loop time.
    script.loopMs = kLoopMs;
    return script;
}

}  // namespace framesim
