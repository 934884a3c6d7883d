// The Win32 touch injector, driven by the service's touch input through a
// scripted sequence of frames on two displays, against recording stand-ins
// of InitializeTouchInjection and InjectTouchInput: every POINTER_TOUCH_INFO
// array that would reach Windows is compared, byte for byte, with the one
// the touch injection documentation asks for.
//
// The stand-ins live in this program only; the product looks the real
// functions up in user32. Exit code 0 when everything matched; each
// mismatch is printed with "FAIL".

#include "platform/win32/TouchInjectionApi.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devicelib/DeviceRecords.h"
#include "service/TouchEvent.h"
#include "service/touchinput/TouchInput.h"

namespace {

struct Recording {
    std::vector<std::pair<UINT32, DWORD>> initializations;
    std::vector<std::vector<POINTER_TOUCH_INFO>> frames;
    BOOL initializeAnswer = TRUE;
    BOOL injectAnswer = TRUE;
    DWORD errorWhenRefused = 0;
};
Recording g_recording;

BOOL WINAPI recordInitializeTouchInjection(UINT32 maxCount, DWORD mode) {
    g_recording.initializations.emplace_back(maxCount, mode);
    if (!g_recording.initializeAnswer) SetLastError(g_recording.errorWhenRefused);
    return g_recording.initializeAnswer;
}

BOOL WINAPI recordInjectTouchInput(UINT32 count, const POINTER_TOUCH_INFO* contacts) {
    g_recording.frames.emplace_back(contacts, contacts + count);
    if (!g_recording.injectAnswer) SetLastError(g_recording.errorWhenRefused);
    return g_recording.injectAnswer;
}

int g_failures = 0;

void check(bool ok, const std::string& what) {
    if (ok) return;
    ++g_failures;
    std::printf("FAIL: %s\n", what.c_str());
}

constexpr POINTER_FLAGS kDown = POINTER_FLAG_DOWN | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
constexpr POINTER_FLAGS kUpdate = POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
constexpr POINTER_FLAGS kUp = POINTER_FLAG_UP;

// One contact as Windows must get it: a touch pointer with its id, flags
// and pixel position, the contact area as its only optional field, and
// everything else zero (no time stamps, no target window, no raw values).
struct Expected {
    UINT32 id;
    POINTER_FLAGS flags;
    LONG x, y;
    LONG left, top, right, bottom;
};

POINTER_TOUCH_INFO build(const Expected& e) {
    POINTER_TOUCH_INFO info;
    ZeroMemory(&info, sizeof info);
    info.pointerInfo.pointerType = PT_TOUCH;
    info.pointerInfo.pointerId = e.id;
    info.pointerInfo.pointerFlags = e.flags;
    info.pointerInfo.ptPixelLocation.x = e.x;
    info.pointerInfo.ptPixelLocation.y = e.y;
    info.touchFlags = TOUCH_FLAG_NONE;
    info.touchMask = TOUCH_MASK_CONTACTAREA;
    info.rcContact.left = e.left;
    info.rcContact.top = e.top;
    info.rcContact.right = e.right;
    info.rcContact.bottom = e.bottom;
    return info;
}

std::string describe(const POINTER_TOUCH_INFO& info) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "type %lu id %u flags 0x%lx at %ld,%ld mask 0x%x area %ld,%ld-%ld,%ld time %lu frame %u "
                  "hwnd %p pressure %u orientation %u",
                  static_cast<unsigned long>(info.pointerInfo.pointerType), info.pointerInfo.pointerId,
                  static_cast<unsigned long>(info.pointerInfo.pointerFlags), info.pointerInfo.ptPixelLocation.x,
                  info.pointerInfo.ptPixelLocation.y, static_cast<unsigned>(info.touchMask), info.rcContact.left,
                  info.rcContact.top, info.rcContact.right, info.rcContact.bottom,
                  static_cast<unsigned long>(info.pointerInfo.dwTime), info.pointerInfo.frameId,
                  static_cast<void*>(info.pointerInfo.hwndTarget), info.pressure, info.orientation);
    return text;
}

// The frame recorded at index must be exactly these contacts.
void expectFrame(std::size_t index, const std::vector<Expected>& expected) {
    const std::string name = "injected frame " + std::to_string(index);
    if (index >= g_recording.frames.size()) {
        check(false, name + " was never injected");
        return;
    }
    const auto& got = g_recording.frames[index];
    check(got.size() == expected.size(),
          name + ": " + std::to_string(got.size()) + " contacts, wanted " + std::to_string(expected.size()));
    for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i) {
        const POINTER_TOUCH_INFO want = build(expected[i]);
        check(std::memcmp(&got[i], &want, sizeof want) == 0,
              name + " contact " + std::to_string(i) + ":\n  got    " + describe(got[i]) + "\n  wanted " +
                  describe(want));
    }
}

vexitra::HostConfig display(std::int16_t originX, std::int16_t originY, std::int16_t width, std::int16_t height,
                            const float (&calibration)[6]) {
    vexitra::HostConfig config;
    std::memset(&config, 0, sizeof config);
    config.TuioMode = 1;
    config.OriginX = originX;
    config.OriginY = originY;
    config.ResolutionX = width;
    config.ResolutionY = height;
    for (int i = 0; i < 6; ++i) config.DisplayCalibration[i] = calibration[i];
    return config;
}

vexitra::TouchEvent touch(int port, int id, int type, float x, float y) {
    vexitra::TouchEvent event;
    event.endpointKey = port;
    event.touchId = id;
    event.eventType = type;
    event.x = x;
    event.y = y;
    return event;
}

void scriptedSequence() {
    g_recording = Recording();
    platform::win32::TouchInjectionApi api;
    api.initializeTouchInjection = &recordInitializeTouchInjection;
    api.injectTouchInput = &recordInjectTouchInput;
    auto injector = platform::win32::createTouchInjector(api);
    vexitra::touchinput::TouchInput input(*injector);
    check(input.start(), "initialisation through the stand-in");
    check(g_recording.initializations.size() == 1 && g_recording.initializations[0].first == 256 &&
              g_recording.initializations[0].second == TOUCH_FEEDBACK_DEFAULT,
          "InitializeTouchInjection once, with 256 contacts and the default feedback");

    // Left display 1920 x 1080 at the desktop's origin, uncalibrated; right
    // display 1280 x 1024 beside it, calibrated 8 pixels left and 6 down.
    constexpr int kLeft = 3333, kRight = 3334;
    input.addFrame(kLeft, display(0, 0, 1920, 1080, {1, 0, 0, 0, 1, 0}));
    input.addFrame(kRight, display(1920, 0, 1280, 1024, {1, 0, -8, 0, 1, 6}));

    std::uint64_t now = 10000;
    auto frame = [&](int port, const std::vector<vexitra::TouchEvent>& events) {
        for (const auto& e : events) input.onTouchEvent(e, now);
        input.onFrameCommitted(port, now);
        now += 16;
    };
    using vexitra::kTouchDown;
    using vexitra::kTouchMove;
    using vexitra::kTouchUp;

    // Two fingers come down on the left display.
    frame(kLeft, {touch(kLeft, 1, kTouchDown, 0.25f, 0.5f), touch(kLeft, 2, kTouchDown, 0.75f, 0.5f)});
    expectFrame(0, {{0, kDown, 480, 540, 478, 538, 483, 543}, {1, kDown, 1440, 540, 1438, 538, 1443, 543}});
    // A finger on the right display, where the calibration moves it; the
    // left ones are held.
    frame(kRight, {touch(kRight, 1, kTouchDown, 0.5f, 0.5f)});
    expectFrame(1, {{0, kUpdate, 480, 540, 478, 538, 483, 543},
                    {1, kUpdate, 1440, 540, 1438, 538, 1443, 543},
                    {2, kDown, 2552, 518, 2550, 516, 2555, 521}});
    // The first finger moves, the others are re-sent where they are.
    frame(kLeft, {touch(kLeft, 1, kTouchMove, 0.3f, 0.5f), touch(kLeft, 2, kTouchMove, 0.75f, 0.5f)});
    expectFrame(2, {{0, kUpdate, 576, 540, 574, 538, 579, 543},
                    {1, kUpdate, 1440, 540, 1438, 538, 1443, 543},
                    {2, kUpdate, 2552, 518, 2550, 516, 2555, 521}});
    // It lifts: up where Windows last had it, whatever the up event says.
    frame(kLeft, {touch(kLeft, 1, kTouchUp, 0.9f, 0.9f), touch(kLeft, 2, kTouchMove, 0.75f, 0.5f)});
    expectFrame(3, {{0, kUp, 576, 540, 574, 538, 579, 543},
                    {1, kUpdate, 1440, 540, 1438, 538, 1443, 543},
                    {2, kUpdate, 2552, 518, 2550, 516, 2555, 521}});
    // The right finger drags past the display's corner: it stays on the
    // display (calibrated 8 pixels in from its right edge), and so does its
    // area.
    frame(kRight, {touch(kRight, 1, kTouchMove, 1.5f, 1.0f)});
    expectFrame(4, {{1, kUpdate, 1440, 540, 1438, 538, 1443, 543},
                    {2, kUpdate, 3192, 1023, 3190, 1021, 3195, 1024}});
    frame(kRight, {touch(kRight, 1, kTouchUp, 1.0f, 1.0f)});
    expectFrame(5, {{1, kUpdate, 1440, 540, 1438, 538, 1443, 543}, {2, kUp, 3192, 1023, 3190, 1021, 3195, 1024}});

    // The left display's last finger was last reported 48 ms ago; its up is
    // lost: a second after that report it is lifted without any frame.
    check(input.serviceLostLifts(now) != vexitra::touchinput::TouchInput::kNothingDue, "a lift is due");
    now += 1000;
    input.serviceLostLifts(now);
    expectFrame(6, {{1, kUp, 1440, 540, 1438, 538, 1443, 543}});

    // Windows refuses a frame (the secure desktop): the contact comes down
    // afresh once it takes frames again, and goes up normally.
    g_recording.injectAnswer = FALSE;
    g_recording.errorWhenRefused = ERROR_ACCESS_DENIED;
    frame(kLeft, {touch(kLeft, 9, kTouchDown, 0.0f, 0.0f)});
    expectFrame(7, {{0, kDown, 0, 0, 0, 0, 3, 3}});
    check(injector->lastError() == "Windows error 5", "the refusal's reason: " + injector->lastError());
    g_recording.injectAnswer = TRUE;
    frame(kLeft, {touch(kLeft, 9, kTouchMove, 0.0f, 0.0f)});
    expectFrame(8, {{0, kDown, 0, 0, 0, 0, 3, 3}});
    frame(kLeft, {touch(kLeft, 9, kTouchUp, 0.0f, 0.0f)});
    expectFrame(9, {{0, kUp, 0, 0, 0, 0, 3, 3}});
    // Nothing live, nothing injected.
    frame(kLeft, {});
    check(g_recording.frames.size() == 10, "no frame without contacts");
}

void unavailableInjection() {
    g_recording = Recording();
    platform::win32::TouchInjectionApi missing;
    missing.injectTouchInput = &recordInjectTouchInput;
    auto withoutInit = platform::win32::createTouchInjector(missing);
    check(!withoutInit->initialize(256), "a missing InitializeTouchInjection means no touch injection");
    platform::win32::TouchInjectionApi api;
    api.initializeTouchInjection = &recordInitializeTouchInjection;
    api.injectTouchInput = &recordInjectTouchInput;
    g_recording.initializeAnswer = FALSE;
    g_recording.errorWhenRefused = ERROR_NOT_SUPPORTED;
    auto refused = platform::win32::createTouchInjector(api);
    check(!refused->initialize(256), "a refused initialisation means no touch injection");
    check(refused->lastError() == "Windows error 50", "the refusal's reason: " + refused->lastError());
    const platform::TouchContact contact{};
    check(!refused->inject(&contact, 1) && g_recording.frames.empty(), "nothing injected without initialisation");
}

}  // namespace

int main() {
    scriptedSequence();
    unavailableInjection();
    // What this system offers, for the log: Windows 8 and later have both.
    const platform::win32::TouchInjectionApi system = platform::win32::systemTouchInjectionApi();
    std::printf("user32: InitializeTouchInjection %s, InjectTouchInput %s\n",
                system.initializeTouchInjection ? "present" : "missing",
                system.injectTouchInput ? "present" : "missing");
    if (g_failures != 0) {
        std::printf("touch injector: %d failures\n", g_failures);
        return 1;
    }
    std::printf("touch injector: ok\n");
    return 0;
}
