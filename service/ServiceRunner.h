#pragma once
// Start-up of the touch service and the two callbacks handed to the frame
// library.

#include "service/ServiceOptions.h"

namespace vexitra {

// Loads the frame library, registers the callbacks, waits a second for the
// frames to settle, builds the TUIO endpoints, starts their publishers, the
// following of device changes and the mouse tick thread, then runs the main
// loop until the operator or the system asks the service to end (Ctrl+C,
// its console closed, log-off or shut-down; SIGINT or SIGTERM elsewhere).
// Then every endpoint's clients hear that nothing is alive, touch contacts
// are cancelled and a held mouse button is released, and it returns 0.
// Returns 1 only when the library cannot be loaded.
int runService(const ServiceOptions& options);

// The library's TUIO callback: queues the event for the main loop.
void onTuioTouch(int endpointKey, int touchId, int eventType, float x, float y, int beginFrame,
                 int commitFrame);
// The library's mouse callback: injects the event.
void onMouseEvent(int type, int x, int y);

}  // namespace vexitra
