#pragma once
// Start-up of the touch service and the two callbacks handed to the frame
// library.

#include "service/ServiceOptions.h"

namespace vexitra {

// Loads the frame library, registers the callbacks, waits a second for the
// frames to settle, builds the TUIO endpoints, starts their publishers, the
// following of device changes and the mouse tick thread, then runs the main
// loop for good. Returns 1 only when the library cannot be loaded. Without
// options it does exactly that and no more.
int runService(const ServiceOptions& options);

// The library's TUIO callback: queues the event for the main loop.
void onTuioTouch(int endpointKey, int touchId, int eventType, float x, float y, int beginFrame,
                 int commitFrame);
// The library's mouse callback: injects the event.
void onMouseEvent(int type, int x, int y);

}  // namespace vexitra
