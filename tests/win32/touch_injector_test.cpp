// The Win32 touch injector, driven by the service's touch input, against a
// model of InitializeTouchInjection and InjectTouchInput that keeps Windows'
// documented rules: a down for a pointer already down, an update, up or
// cancel for one that is not, an up elsewhere than where the pointer last
// was, a contact off the virtual screen and a frame that leaves out a
// pointer that is down are all refused with ERROR_INVALID_PARAMETER, and the
// refusal cancels every contact; a pointer left more than 100 ms without a
// frame is cancelled (ERROR_TIMEOUT); calls closer together than 0.1 ms are
// answered ERROR_NOT_READY; a display change cancels every contact.
//
// Time for the 100 ms rule is the test's own clock, which it moves the way
// the service's main loop sleeps: a held finger for 5 s is a few hundred
// steps, not 5 s of waiting. The 0.1 ms rule is kept on the real clock.
//
// The model lives in this program only; the product looks the real
// functions up in user32. Exit code 0 when every check held; each failed
// one is printed with "FAIL".

#include "platform/win32/TouchInjectionApi.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "devicelib/DeviceRecords.h"
#include "service/TouchEvent.h"
#include "service/touchinput/TouchInput.h"

namespace {

constexpr POINTER_FLAGS kDown = POINTER_FLAG_DOWN | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
constexpr POINTER_FLAGS kUpdate = POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
constexpr POINTER_FLAGS kUp = POINTER_FLAG_UP;
constexpr POINTER_FLAGS kCancel = POINTER_FLAG_UP | POINTER_FLAG_CANCELED;

class WindowsModel {
public:
    static constexpr std::uint64_t kCancelAfterMs = 100;

    std::uint64_t nowMs = 100000;  // the test's clock
    RECT screen{0, 0, 3200, 1080};
    std::deque<DWORD> forcedErrors;  // answers of the next calls, before any rule

    UINT32 maxCount = 0;
    std::vector<std::pair<UINT32, DWORD>> initializations;
    std::vector<std::vector<POINTER_TOUCH_INFO>> frames;  // every frame taken
    int downs = 0, ups = 0, cancels = 0;
    int timedOut = 0;        // pointers the system cancelled for want of a frame
    int displayCancels = 0;  // pointers cancelled by display changes
    int notReady = 0;
    std::vector<std::string> invalid;  // why each invalid frame was refused

    bool isDown(UINT32 id) const { return down_.count(id) != 0; }
    std::size_t downCount() const { return down_.size(); }

    // Time passes: pointers held without a frame past the limit go.
    void tick() {
        if (!down_.empty() && nowMs - lastFrameMs_ > kCancelAfterMs) {
            timedOut += static_cast<int>(down_.size());
            down_.clear();
        }
    }
    void changeDisplay(const RECT& to) {
        screen = to;
        displayCancels += static_cast<int>(down_.size());
        down_.clear();
    }

    BOOL initialize(UINT32 count, DWORD mode) {
        initializations.emplace_back(count, mode);
        if (count < 1 || count > 256) return fail(ERROR_INVALID_PARAMETER);
        maxCount = count;
        return TRUE;
    }

    BOOL inject(UINT32 count, const POINTER_TOUCH_INFO* contacts) {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        const bool tooSoon = lastCall_.QuadPart != 0 && (now.QuadPart - lastCall_.QuadPart) * 10000 < frequency.QuadPart;
        lastCall_ = now;
        if (tooSoon) {
            ++notReady;
            return fail(ERROR_NOT_READY);
        }
        if (!forcedErrors.empty()) {
            const DWORD error = forcedErrors.front();
            forcedErrors.pop_front();
            if (error == ERROR_NOT_READY) ++notReady;
            // Anything but not-ready ends the contacts (the secure desktop).
            if (error != ERROR_NOT_READY) down_.clear();
            return fail(error);
        }
        if (maxCount == 0) return fail(ERROR_ACCESS_DENIED);
        if (!down_.empty() && nowMs - lastFrameMs_ > kCancelAfterMs) {
            tick();
            return fail(ERROR_TIMEOUT);
        }
        const std::string why = check(count, contacts);
        if (!why.empty()) {
            invalid.push_back(why);
            std::printf("model: invalid frame: %s\n", why.c_str());
            down_.clear();
            return fail(ERROR_INVALID_PARAMETER);
        }
        for (UINT32 i = 0; i < count; ++i) {
            const POINTER_INFO& p = contacts[i].pointerInfo;
            switch (p.pointerFlags) {
            case kDown:
                ++downs;
                down_[p.pointerId] = p.ptPixelLocation;
                break;
            case kUpdate:
                down_[p.pointerId] = p.ptPixelLocation;
                break;
            case kUp:
                ++ups;
                down_.erase(p.pointerId);
                break;
            default:
                ++cancels;
                down_.erase(p.pointerId);
                break;
            }
        }
        lastFrameMs_ = nowMs;
        frames.emplace_back(contacts, contacts + count);
        return TRUE;
    }

private:
    static BOOL fail(DWORD error) {
        SetLastError(error);
        return FALSE;
    }

    std::string check(UINT32 count, const POINTER_TOUCH_INFO* contacts) const {
        if (count < 1 || count > maxCount) return "count " + std::to_string(count);
        std::map<UINT32, bool> seen;
        for (UINT32 i = 0; i < count; ++i) {
            const POINTER_INFO& p = contacts[i].pointerInfo;
            const std::string id = "pointer " + std::to_string(p.pointerId);
            if (p.pointerType != PT_TOUCH) return id + " is not a touch";
            if (!seen.emplace(p.pointerId, true).second) return id + " twice";
            const POINT at = p.ptPixelLocation;
            if (at.x < screen.left || at.x >= screen.right || at.y < screen.top || at.y >= screen.bottom)
                return id + " off the virtual screen";
            const auto down = down_.find(p.pointerId);
            switch (p.pointerFlags) {
            case kDown:
                if (down != down_.end()) return id + " down again";
                break;
            case kUpdate:
                if (down == down_.end()) return id + " updated but not down";
                break;
            case kUp:
            case kCancel:
                if (down == down_.end()) return id + " up but not down";
                if (down->second.x != at.x || down->second.y != at.y) return id + " up elsewhere";
                break;
            default:
                return id + " with flags " + std::to_string(p.pointerFlags);
            }
        }
        for (const auto& entry : down_)
            if (seen.count(entry.first) == 0) return "pointer " + std::to_string(entry.first) + " left out";
        return {};
    }

    std::map<UINT32, POINT> down_;
    std::uint64_t lastFrameMs_ = 0;
    LARGE_INTEGER lastCall_{};
};

WindowsModel g_model;

BOOL WINAPI modelInitializeTouchInjection(UINT32 maxCount, DWORD mode) { return g_model.initialize(maxCount, mode); }
BOOL WINAPI modelInjectTouchInput(UINT32 count, const POINTER_TOUCH_INFO* contacts) {
    return g_model.inject(count, contacts);
}
BOOL WINAPI modelVirtualScreen(RECT* out) {
    *out = g_model.screen;
    return TRUE;
}

platform::win32::TouchInjectionApi modelApi() {
    platform::win32::TouchInjectionApi api;
    api.initializeTouchInjection = &modelInitializeTouchInjection;
    api.injectTouchInput = &modelInjectTouchInput;
    api.virtualScreen = &modelVirtualScreen;
    return api;
}

int g_failures = 0;

void check(bool ok, const std::string& what) {
    if (ok) return;
    ++g_failures;
    std::printf("FAIL: %s\n", what.c_str());
}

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

// The frame the model took at index must be exactly these contacts.
void expectFrame(std::size_t index, const std::vector<Expected>& expected) {
    const std::string name = "injected frame " + std::to_string(index);
    if (index >= g_model.frames.size()) {
        check(false, name + " was never injected");
        return;
    }
    const auto& got = g_model.frames[index];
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

using vexitra::kTouchDown;
using vexitra::kTouchMove;
using vexitra::kTouchUp;
constexpr int kLeft = 3333, kRight = 3334;
constexpr float kPlain[6] = {1, 0, 0, 0, 1, 0};

// The service's touch input on the injector over the model, with two
// displays side by side: 1920 x 1080 at the origin and 1280 x 1024 right
// of it.
struct Rig {
    std::unique_ptr<platform::TouchInjector> injector;
    std::unique_ptr<vexitra::touchinput::TouchInput> input;

    explicit Rig(bool calibrated = false) {
        g_model = WindowsModel();
        injector = platform::win32::createTouchInjector(modelApi());
        input = std::make_unique<vexitra::touchinput::TouchInput>(*injector);
        check(input->start(), "initialisation through the model");
        const float right[6] = {1, 0, -8, 0, 1, 6};
        input->addFrame(kLeft, display(0, 0, 1920, 1080, kPlain), g_model.nowMs);
        input->addFrame(kRight, display(1920, 0, 1280, 1024, calibrated ? right : kPlain), g_model.nowMs);
    }
    // One committed library frame of the port; the clock moves on 16 ms.
    void frame(int port, const std::vector<vexitra::TouchEvent>& events) {
        for (const auto& e : events) input->onTouchEvent(e);
        input->onFrameCommitted(port, g_model.nowMs);
        pass(16);
    }
    // Time passes without library frames, the main loop waking when the
    // touch input says.
    void pass(std::uint64_t ms) {
        const std::uint64_t end = g_model.nowMs + ms;
        for (;;) {
            g_model.tick();
            const std::uint32_t due = input->serviceContacts(g_model.nowMs);
            if (due == vexitra::touchinput::TouchInput::kNothingDue || g_model.nowMs >= end ||
                end - g_model.nowMs < due)
                break;
            g_model.nowMs += due == 0 ? 1 : due;
        }
        g_model.nowMs = end;
        g_model.tick();
    }
    void expectClean(const std::string& scenario) {
        check(g_model.invalid.empty(), scenario + ": no invalid frame");
        check(g_model.timedOut == 0, scenario + ": no pointer cancelled for want of a frame");
    }
};

// Every field of every POINTER_TOUCH_INFO, frame by frame, for a short
// gesture on two displays.
void fieldsOfEachContact() {
    Rig rig(true);
    check(g_model.initializations.size() == 1 && g_model.initializations[0].first == 256 &&
              g_model.initializations[0].second == TOUCH_FEEDBACK_DEFAULT,
          "InitializeTouchInjection once, with 256 contacts and the default feedback");
    // Two fingers come down on the left display.
    rig.frame(kLeft, {touch(kLeft, 1, kTouchDown, 0.25f, 0.5f), touch(kLeft, 2, kTouchDown, 0.75f, 0.5f)});
    expectFrame(0, {{0, kDown, 480, 540, 478, 538, 483, 543}, {1, kDown, 1440, 540, 1438, 538, 1443, 543}});
    // A finger on the right display, where the calibration moves it; the
    // left ones are held.
    rig.frame(kRight, {touch(kRight, 1, kTouchDown, 0.5f, 0.5f)});
    expectFrame(1, {{0, kUpdate, 480, 540, 478, 538, 483, 543},
                    {1, kUpdate, 1440, 540, 1438, 538, 1443, 543},
                    {2, kDown, 2552, 518, 2550, 516, 2555, 521}});
    // The first finger moves, the others are re-sent where they are.
    rig.frame(kLeft, {touch(kLeft, 1, kTouchMove, 0.3f, 0.5f), touch(kLeft, 2, kTouchMove, 0.75f, 0.5f)});
    expectFrame(2, {{0, kUpdate, 576, 540, 574, 538, 579, 543},
                    {1, kUpdate, 1440, 540, 1438, 538, 1443, 543},
                    {2, kUpdate, 2552, 518, 2550, 516, 2555, 521}});
    // It lifts: up where Windows last had it, whatever the up event says.
    rig.frame(kLeft, {touch(kLeft, 1, kTouchUp, 0.9f, 0.9f), touch(kLeft, 2, kTouchMove, 0.75f, 0.5f)});
    expectFrame(3, {{0, kUp, 576, 540, 574, 538, 579, 543},
                    {1, kUpdate, 1440, 540, 1438, 538, 1443, 543},
                    {2, kUpdate, 2552, 518, 2550, 516, 2555, 521}});
    // The right finger drags past the display's corner: it stays on the
    // display (calibrated 8 pixels in from its right edge), and so does its
    // area.
    rig.frame(kRight, {touch(kRight, 1, kTouchMove, 1.5f, 1.0f)});
    expectFrame(4, {{1, kUpdate, 1440, 540, 1438, 538, 1443, 543}, {2, kUpdate, 3192, 1023, 3190, 1021, 3195, 1024}});
    rig.frame(kRight, {touch(kRight, 1, kTouchUp, 1.0f, 1.0f)});
    expectFrame(5, {{1, kUpdate, 1440, 540, 1438, 538, 1443, 543}, {2, kUp, 3192, 1023, 3190, 1021, 3195, 1024}});
    // The frame is unplugged with its last finger down: cancelled, not lifted.
    rig.input->removeFrame(kLeft, g_model.nowMs);
    expectFrame(6, {{1, kCancel, 1440, 540, 1438, 538, 1443, 543}});
    rig.expectClean("fields");
    check(g_model.frames.size() == 7, "nothing more without contacts");
}

// A press and hold: the finger stays still and the library says nothing
// more of it for 5 s.
void heldFinger() {
    Rig rig;
    rig.frame(kLeft, {touch(kLeft, 1, kTouchDown, 0.5f, 0.5f)});
    rig.pass(5000);
    check(g_model.isDown(0), "held finger: still down after 5 s");
    check(g_model.frames.size() >= 5000 / 100, "held finger: a frame at least every 100 ms");
    rig.frame(kLeft, {touch(kLeft, 1, kTouchUp, 0.5f, 0.5f)});
    check(g_model.downs == 1 && g_model.ups == 1 && g_model.cancels == 0, "held finger: one down, one up");
    rig.expectClean("held finger");
}

// A pinch: one finger stays still (the library reports it no more) while
// the other moves, pauses and moves on.
void pivotUnderAMovingFinger() {
    Rig rig;
    rig.frame(kLeft, {touch(kLeft, 1, kTouchDown, 0.3f, 0.5f), touch(kLeft, 2, kTouchDown, 0.6f, 0.5f)});
    for (int i = 0; i < 60; ++i)
        rig.frame(kLeft, {touch(kLeft, 2, kTouchMove, 0.6f + 0.005f * static_cast<float>(i), 0.5f)});
    rig.pass(700);
    for (int i = 0; i < 30; ++i)
        rig.frame(kLeft, {touch(kLeft, 2, kTouchMove, 0.9f - 0.005f * static_cast<float>(i), 0.5f)});
    check(g_model.isDown(0) && g_model.isDown(1), "pivot: both fingers down");
    bool pivotStill = true;
    for (const auto& frame : g_model.frames)
        pivotStill = pivotStill && frame[0].pointerInfo.ptPixelLocation.x == 576;
    check(pivotStill, "pivot: the still finger stays where it came down");
    rig.frame(kLeft, {touch(kLeft, 1, kTouchUp, 0.3f, 0.5f), touch(kLeft, 2, kTouchUp, 0.75f, 0.5f)});
    check(g_model.downs == 2 && g_model.ups == 2 && g_model.cancels == 0, "pivot: two downs, two ups");
    rig.expectClean("pivot");
}

// A tap's down and up committed back to back, the system not ready for the
// second: the up is sent again, not lost, and no contact comes down twice.
void backToBackCommits() {
    Rig rig;
    for (const int notReady : {1, 3, 30}) {
        const int upsBefore = g_model.ups;
        rig.input->onTouchEvent(touch(kLeft, 1, kTouchDown, 0.5f, 0.5f));
        rig.input->onFrameCommitted(kLeft, g_model.nowMs);
        for (int i = 0; i < notReady; ++i) g_model.forcedErrors.push_back(ERROR_NOT_READY);
        rig.input->onTouchEvent(touch(kLeft, 1, kTouchUp, 0.5f, 0.5f));
        rig.input->onFrameCommitted(kLeft, g_model.nowMs);
        // Beyond the injector's own tries the main loop sends it soon.
        rig.pass(50);
        check(g_model.ups == upsBefore + 1,
              "back to back with " + std::to_string(notReady) + " not-ready answers: the tap's up arrived");
        check(g_model.downCount() == 0, "back to back: nothing left down");
    }
    check(g_model.downs == 3 && g_model.cancels == 0, "back to back: three taps, three downs");
    rig.expectClean("back to back");
}

// The left frame is unplugged mid-drag while a finger rests on the right one.
void frameUnpluggedMidDrag() {
    Rig rig;
    rig.frame(kRight, {touch(kRight, 1, kTouchDown, 0.5f, 0.5f)});
    rig.frame(kLeft, {touch(kLeft, 1, kTouchDown, 0.1f, 0.5f)});
    for (int i = 0; i < 20; ++i) rig.frame(kLeft, {touch(kLeft, 1, kTouchMove, 0.1f + 0.02f * i, 0.5f)});
    rig.input->removeFrame(kLeft, g_model.nowMs);
    check(g_model.cancels == 1 && g_model.ups == 0, "unplugged: the drag is cancelled, not dropped");
    rig.pass(500);
    check(g_model.isDown(0) && g_model.downCount() == 1, "unplugged: the other frame's finger stays down");
    rig.input->cancelAllContacts(g_model.nowMs);
    check(g_model.cancels == 2 && g_model.downCount() == 0, "service stopping: the rest cancelled");
    rig.expectClean("unplugged");
}

// The right monitor goes while a finger is on each display: Windows
// cancels both; the service sends nothing for them, the right display takes
// no more touches and the left one goes on.
void displayChange() {
    Rig rig;
    rig.frame(kLeft, {touch(kLeft, 1, kTouchDown, 0.5f, 0.5f)});
    rig.frame(kRight, {touch(kRight, 1, kTouchDown, 0.5f, 0.5f)});
    g_model.changeDisplay(RECT{0, 0, 1920, 1080});
    rig.pass(200);
    rig.frame(kLeft, {touch(kLeft, 1, kTouchMove, 0.6f, 0.5f)});
    rig.frame(kRight, {touch(kRight, 1, kTouchMove, 0.6f, 0.5f), touch(kRight, 2, kTouchDown, 0.5f, 0.5f)});
    check(g_model.downCount() == 0, "display change: the fingers that were down stay out");
    rig.frame(kLeft, {touch(kLeft, 1, kTouchUp, 0.6f, 0.5f), touch(kLeft, 2, kTouchDown, 0.5f, 0.5f)});
    check(g_model.isDown(0) && g_model.downCount() == 1, "display change: a new touch on the left comes down");
    rig.frame(kLeft, {touch(kLeft, 2, kTouchUp, 0.5f, 0.5f)});
    check(g_model.downs == 3 && g_model.ups == 1 && g_model.cancels == 0, "display change: downs and ups");
    rig.expectClean("display change");
}

// The secure desktop (Win+L) with two fingers down: Windows refuses frames
// and ends the contacts; one finger lifts meanwhile, the other is still
// there when frames go through again.
void secureDesktop() {
    Rig rig;
    rig.frame(kLeft, {touch(kLeft, 1, kTouchDown, 0.3f, 0.5f), touch(kLeft, 2, kTouchDown, 0.6f, 0.5f)});
    for (int i = 0; i < 40; ++i) g_model.forcedErrors.push_back(ERROR_ACCESS_DENIED);
    rig.frame(kLeft, {touch(kLeft, 2, kTouchUp, 0.6f, 0.5f)});
    rig.pass(1000);
    g_model.forcedErrors.clear();
    rig.pass(200);
    check(g_model.isDown(0) && g_model.downCount() == 1, "secure desktop: the held finger is down again");
    check(g_model.downs == 3, "secure desktop: the lifted finger did not come down again");
    rig.frame(kLeft, {touch(kLeft, 1, kTouchUp, 0.3f, 0.5f)});
    check(g_model.downCount() == 0, "secure desktop: nothing left down");
    check(g_model.invalid.empty(), "secure desktop: no invalid frame");
}

void unavailableInjection() {
    g_model = WindowsModel();
    platform::win32::TouchInjectionApi missing = modelApi();
    missing.initializeTouchInjection = nullptr;
    auto withoutInit = platform::win32::createTouchInjector(missing);
    check(!withoutInit->initialize(256), "a missing InitializeTouchInjection means no touch injection");
    g_model.maxCount = 0;
    auto refused = platform::win32::createTouchInjector(modelApi());
    check(!refused->initialize(0), "a refused initialisation means no touch injection");
    check(refused->lastError() == "Windows error 87", "the refusal's reason: " + refused->lastError());
    const platform::TouchContact contact{};
    check(refused->inject(&contact, 1) == platform::TouchInjector::Result::Refused && g_model.frames.empty(),
          "nothing injected without initialisation");
}

}  // namespace

int main() {
    fieldsOfEachContact();
    heldFinger();
    pivotUnderAMovingFinger();
    backToBackCommits();
    frameUnpluggedMidDrag();
    displayChange();
    secureDesktop();
    unavailableInjection();
    // What this system offers, for the log: Windows 8 and later have both.
    const platform::win32::TouchInjectionApi system = platform::win32::systemTouchInjectionApi();
    std::printf("user32: InitializeTouchInjection %s, InjectTouchInput %s\n",
                system.initializeTouchInjection ? "present" : "missing",
                system.injectTouchInput ? "present" : "missing");
    RECT screen;
    if (system.virtualScreen != nullptr && system.virtualScreen(&screen))
        std::printf("virtual screen: (%ld, %ld) - (%ld, %ld)\n", screen.left, screen.top, screen.right, screen.bottom);
    if (g_failures != 0) {
        std::printf("touch injector: %d failures\n", g_failures);
        return 1;
    }
    std::printf("touch injector: ok\n");
    return 0;
}
