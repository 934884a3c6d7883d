#include "platform/win32/TouchInjectionApi.h"

#include <cstdio>
#include <vector>

namespace platform {

namespace win32 {

namespace {

// Flags of each phase as the touch injection documentation pairs them: a
// contact comes down in range and in contact, stays so while it is updated,
// and leaves both with its up; a cancelled one leaves with its up too.
POINTER_FLAGS flagsOf(TouchContact::Phase phase) {
    switch (phase) {
    case TouchContact::Phase::Down:
        return POINTER_FLAG_DOWN | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
    case TouchContact::Phase::Update:
        return POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
    case TouchContact::Phase::Cancel:
        return POINTER_FLAG_UP | POINTER_FLAG_CANCELED;
    case TouchContact::Phase::Up:
        break;
    }
    return POINTER_FLAG_UP;
}

std::string windowsError(DWORD code) {
    char text[48];
    std::snprintf(text, sizeof text, "Windows error %lu", static_cast<unsigned long>(code));
    return text;
}

BOOL WINAPI systemVirtualScreen(RECT* out) {
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0) return FALSE;
    out->left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    out->top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    out->right = out->left + width;
    out->bottom = out->top + height;
    return TRUE;
}

class Win32TouchInjector final : public TouchInjector {
public:
    // The system answers ERROR_NOT_READY to calls that come closer together
    // than 0.1 ms and wants the same frame again: each call keeps twice that
    // from the one before, and a refused frame is tried this many times
    // more, all within a few milliseconds.
    static constexpr double kSpacingSeconds = 0.0002;
    static constexpr int kNotReadyRetries = 8;

    explicit Win32TouchInjector(const TouchInjectionApi& api) : api_(api) {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        spacingTicks_ = static_cast<LONGLONG>(static_cast<double>(frequency.QuadPart) * kSpacingSeconds) + 1;
    }

    bool initialize(std::uint32_t maxContacts) override {
        if (api_.initializeTouchInjection == nullptr || api_.injectTouchInput == nullptr) {
            lastError_ = "no InitializeTouchInjection or InjectTouchInput in user32";
            return false;
        }
        if (!api_.initializeTouchInjection(maxContacts, TOUCH_FEEDBACK_DEFAULT)) {
            lastError_ = windowsError(GetLastError());
            return false;
        }
        initialized_ = true;
        frame_.reserve(maxContacts);
        return true;
    }

    Result inject(const TouchContact* contacts, std::size_t count) override {
        if (!initialized_) {
            lastError_ = "touch injection not initialised";
            return Result::Refused;
        }
        frame_.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const TouchContact& contact = contacts[i];
            POINTER_TOUCH_INFO info;
            ZeroMemory(&info, sizeof info);
            info.pointerInfo.pointerType = PT_TOUCH;
            info.pointerInfo.pointerId = contact.pointerId;
            info.pointerInfo.pointerFlags = flagsOf(contact.phase);
            info.pointerInfo.ptPixelLocation.x = contact.x;
            info.pointerInfo.ptPixelLocation.y = contact.y;
            // Time stamps are left to the system: once given, every later
            // frame would have to carry rising ones.
            info.touchFlags = TOUCH_FLAG_NONE;
            info.touchMask = TOUCH_MASK_CONTACTAREA;
            info.rcContact.left = contact.areaLeft;
            info.rcContact.top = contact.areaTop;
            info.rcContact.right = contact.areaRight;
            info.rcContact.bottom = contact.areaBottom;
            frame_.push_back(info);
        }
        for (int attempt = 0;; ++attempt) {
            keepSpacing();
            const BOOL injected = api_.injectTouchInput(static_cast<UINT32>(frame_.size()), frame_.data());
            const DWORD error = injected ? 0 : GetLastError();
            QueryPerformanceCounter(&lastCall_);
            if (injected) return Result::Injected;
            if (error == ERROR_NOT_READY && attempt < kNotReadyRetries) continue;
            lastError_ = windowsError(error);
            return error == ERROR_NOT_READY ? Result::Busy : Result::Refused;
        }
    }

    std::string lastError() const override { return lastError_; }

    bool desktop(DesktopRect& out) const override {
        RECT screen;
        if (api_.virtualScreen == nullptr || !api_.virtualScreen(&screen)) return false;
        out.left = screen.left;
        out.top = screen.top;
        out.right = screen.right;
        out.bottom = screen.bottom;
        return true;
    }

private:
    // A fraction of a millisecond: shorter than any sleep, so it is waited
    // out on the spot.
    void keepSpacing() const {
        if (lastCall_.QuadPart == 0) return;
        LARGE_INTEGER now;
        for (;;) {
            QueryPerformanceCounter(&now);
            if (now.QuadPart - lastCall_.QuadPart >= spacingTicks_) return;
            YieldProcessor();
        }
    }

    TouchInjectionApi api_;
    bool initialized_ = false;
    LONGLONG spacingTicks_ = 0;
    LARGE_INTEGER lastCall_{};
    std::vector<POINTER_TOUCH_INFO> frame_;  // reused: one allocation for the run
    std::string lastError_;
};

}  // namespace

TouchInjectionApi systemTouchInjectionApi() {
    TouchInjectionApi api;
    api.virtualScreen = &systemVirtualScreen;
    // user32 is linked into every program, so it is loaded and stays.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return api;
    api.initializeTouchInjection = reinterpret_cast<InitializeTouchInjectionFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "InitializeTouchInjection")));
    api.injectTouchInput = reinterpret_cast<InjectTouchInputFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "InjectTouchInput")));
    return api;
}

std::unique_ptr<TouchInjector> createTouchInjector(const TouchInjectionApi& api) {
    return std::make_unique<Win32TouchInjector>(api);
}

}  // namespace win32

std::unique_ptr<TouchInjector> createTouchInjector() {
    return win32::createTouchInjector(win32::systemTouchInjectionApi());
}

}  // namespace platform
