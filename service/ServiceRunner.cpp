#include "service/ServiceRunner.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "devicelib/DeviceLibrary.h"
#include "platform/Clock.h"
#include "platform/InputInjector.h"
#include "platform/TouchInjector.h"
#include "service/MouseEmulator.h"
#include "service/TouchService.h"
#include "service/devices/DeviceFollower.h"
#include "service/touchinput/TouchInput.h"
#include "service/websocket/WebSocketHub.h"
#include "service/websocket/WebSocketPublisher.h"

namespace vexitra {

namespace {

// The callbacks are plain functions, so they reach the running service
// through these. Set before the callbacks are registered and never cleared:
// the objects live until the process ends.
std::atomic<TouchService*> g_touchService{nullptr};
std::atomic<MouseEmulator*> g_mouseEmulator{nullptr};

constexpr unsigned kSettleMs = 1000;
constexpr unsigned kTickPeriodMs = 1000;

}  // namespace

void onTuioTouch(int endpointKey, int touchId, int eventType, float x, float y, int beginFrame,
                 int commitFrame) {
    TouchService* service = g_touchService.load(std::memory_order_acquire);
    if (service == nullptr) return;
    TouchEvent event;
    event.endpointKey = endpointKey;
    event.touchId = touchId;
    event.eventType = eventType;
    event.x = x;
    event.y = y;
    event.beginFrame = beginFrame;
    event.commitFrame = commitFrame;
    service->onTuioTouch(event);
}

void onMouseEvent(int type, int x, int y) {
    MouseEmulator* mouse = g_mouseEmulator.load(std::memory_order_acquire);
    if (mouse != nullptr) mouse->onMouseEvent(type, x, y);
}

int runService(const ServiceOptions& options) {
    DeviceLibrary library;
    const std::string fileName = DeviceLibrary::fileName();
    if (!library.load()) {
        std::printf("LoadLibrary error: %s\n", fileName.c_str());
        std::fflush(stdout);
        return 1;
    }
    std::printf("LoadDLL():: Load %s.\n", fileName.c_str());
    std::fflush(stdout);

    std::unique_ptr<platform::InputInjector> injector = platform::createInputInjector();
    if (!injector->available()) {
        std::printf("Mouse injection is off: no display\n");
        std::fflush(stdout);
    }
    MouseEmulator mouse(*injector);
    // Lives as long as the process, like the publishers that feed it.
    std::unique_ptr<websocket::WebSocketHub> webSockets;
    TouchService::PublisherFactory makePublisher;
    if (options.websocket) {
        websocket::HubLimits limits;
        limits.allowedOrigins = options.websocketOrigins;
        webSockets = std::make_unique<websocket::WebSocketHub>(options.websocketBind, limits);
        makePublisher = websocket::publisherFactory(*webSockets);
    }
    TouchService service(library, makePublisher);
    service.ring().clear();

    // Windows touch input where asked for and the system has it; the
    // library's mouse events then stay out. Elsewhere mouse emulation as
    // without the option.
    std::unique_ptr<platform::TouchInjector> touchInjector;
    std::unique_ptr<touchinput::TouchInput> touchInput;
    if (options.touchInput) {
        touchInjector = platform::createTouchInjector();
        touchInput = std::make_unique<touchinput::TouchInput>(*touchInjector);
        if (touchInput->start()) {
            mouse.setTouchInputActive(true);
            service.setTouchInput(touchInput.get());
        } else {
            std::printf("Touch injection is not available: mouse emulation instead\n");
            std::fflush(stdout);
        }
    }

    g_mouseEmulator.store(&mouse, std::memory_order_release);
    g_touchService.store(&service, std::memory_order_release);
    library.setVexitraMouseCB(&onMouseEvent);
    library.setVexitraTuioCB(&onTuioTouch);

    platform::sleepMs(kSettleMs);
    service.enumerateEndpoints();
    service.startPublishers();
    // Frames that come, go or change their configuration from now on.
    DeviceFollower follower(library, service);

    // Runs as long as the process; the main loop below never returns, so the
    // thread is never joined.
    std::thread tickThread([&mouse] { mouse.runTicks(kTickPeriodMs); });

    service.runMainLoop();
}

}  // namespace vexitra
