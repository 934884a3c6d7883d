#include "service/ServiceRunner.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "devicelib/DeviceLibrary.h"
#include "platform/Clock.h"
#include "platform/InputInjector.h"
#include "platform/StopRequests.h"
#include "platform/TouchInjector.h"
#include "service/MouseEmulator.h"
#include "service/TouchService.h"
#include "service/TuioOutputs.h"
#include "service/devices/DeviceFollower.h"
#include "service/touchinput/TouchInput.h"
#include "service/websocket/WebSocketHub.h"
#include "service/websocket/WebSocketPublisher.h"

namespace vexitra {

namespace {

// The callbacks are plain functions, so they reach the running service
// through these. Set before the callbacks are registered; cleared when the
// service ends, once no callback is inside them any more (see closeCallbacks).
std::atomic<TouchService*> g_touchService{nullptr};
std::atomic<MouseEmulator*> g_mouseEmulator{nullptr};
std::atomic<int> g_callbacksInside{0};

// Keeps count of the callbacks running on library threads while it lives.
class CallbackScope {
public:
    CallbackScope() { g_callbacksInside.fetch_add(1); }
    ~CallbackScope() { g_callbacksInside.fetch_sub(1); }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

// The library may call back at any time, also while the service ends; once
// this returns, no callback reaches the objects that are about to go. The
// count is raised before the pointer is read and the pointer cleared before
// the count is read, both in one total order, so a callback either sees
// null or is counted here.
void closeCallbacks() {
    g_touchService.store(nullptr);
    g_mouseEmulator.store(nullptr);
    while (g_callbacksInside.load() != 0) std::this_thread::yield();
}

constexpr unsigned kSettleMs = 1000;
constexpr unsigned kTickPeriodMs = 1000;
// How long the WebSocket clients' goodbyes may take at the end.
constexpr std::uint32_t kWebSocketGoodbyeMs = 1000;

}  // namespace

void onTuioTouch(int endpointKey, int touchId, int eventType, float x, float y, int beginFrame,
                 int commitFrame) {
    CallbackScope scope;
    TouchService* service = g_touchService.load();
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
    CallbackScope scope;
    MouseEmulator* mouse = g_mouseEmulator.load();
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

    // From here on an operator's Ctrl+C (or the system's request) ends the
    // main loop, and the service says goodbye to everything it serves.
    std::atomic<bool> stopRequested{false};
    std::atomic<TouchService*> toWake{nullptr};
    std::unique_ptr<platform::StopRequests> stopRequests =
        platform::StopRequests::install([&](const char* what) {
            std::printf("[Service] ending (%s)\n", what);
            std::fflush(stdout);
            stopRequested.store(true);
            if (TouchService* service = toWake.load()) service->wakeMainLoop();
        });

    std::unique_ptr<platform::InputInjector> injector = platform::createInputInjector();
    if (!injector->available()) {
        std::printf("Mouse injection is off: no display\n");
        std::fflush(stdout);
    }
    MouseEmulator mouse(*injector);
    // Outlives the publishers that feed it.
    std::unique_ptr<websocket::WebSocketHub> webSockets;
    TouchService::PublisherFactory makePublisher;
    if (options.websocket) {
        websocket::HubLimits limits;
        limits.allowedOrigins = options.websocketOrigins;
        webSockets = std::make_unique<websocket::WebSocketHub>(options.websocketBind, limits);
        makePublisher = websocket::publisherFactory(*webSockets);
    }
    // --tuio-version and --tuio-copy: their own publishers, WebSocket on
    // every port they send to.
    std::unique_ptr<TuioOutputs> tuioOutputs;
    if (options.tuioVersion != TuioVersion::V1_1 || !options.tuioCopies.empty()) {
        TuioOutputs::PortSink wrap;
        if (webSockets)
            wrap = [hub = webSockets.get()](std::unique_ptr<TUIO::DatagramSink> udp, int port)
                -> std::unique_ptr<TUIO::DatagramSink> {
                return websocket::fanOutSink(*hub, std::move(udp), port);
            };
        tuioOutputs = std::make_unique<TuioOutputs>(options, std::move(wrap));
        makePublisher = tuioOutputs->factory();
    }
    TouchService service(library, makePublisher);
    if (tuioOutputs) tuioOutputs->setService(&service);
    service.ring().clear();
    service.setMouseEmulator(&mouse);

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

    g_mouseEmulator.store(&mouse);
    g_touchService.store(&service);
    library.setVexitraMouseCB(&onMouseEvent);
    library.setVexitraTuioCB(&onTuioTouch);

    platform::sleepMs(kSettleMs);
    service.enumerateEndpoints();
    service.startPublishers();
    // Frames that come, go or change their configuration from now on.
    // A WebSocket listener whose port was taken is tried again at each
    // reading, off the main loop.
    std::function<void()> afterEachReading;
    if (webSockets)
        afterEachReading = [&webSockets, &options] {
            websocket::retryMissingListeners(*webSockets, options.websocketBind);
        };
    auto follower = std::make_unique<DeviceFollower>(library, service, RereadSchedule::Timing{},
                                                     std::move(afterEachReading));

    std::thread tickThread([&mouse] { mouse.runTicks(kTickPeriodMs); });

    toWake.store(&service);
    service.runMainLoopUntil(stopRequested);

    closeCallbacks();
    follower.reset();
    service.sayGoodbye();
    mouse.stopTicks();
    tickThread.join();
    if (webSockets) webSockets->settle(kWebSocketGoodbyeMs);
    std::printf("[Service] ended\n");
    std::fflush(stdout);
    toWake.store(nullptr);
    if (stopRequests) stopRequests->finished();
    return 0;
}

}  // namespace vexitra
