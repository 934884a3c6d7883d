#include "platform/win32/TouchInjectionApi.h"

#include <cstdio>
#include <vector>

namespace platform {

namespace win32 {

namespace {

// Flags of each phase as the touch injection documentation pairs them: a
// contact comes down in range and in contact, stays so while it is updated,
// and leaves both with its up.
POINTER_FLAGS flagsOf(TouchContact::Phase phase) {
    switch (phase) {
    case TouchContact::Phase::Down:
        return POINTER_FLAG_DOWN | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
    case TouchContact::Phase::Update:
        return POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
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

class Win32TouchInjector final : public TouchInjector {
public:
    explicit Win32TouchInjector(const TouchInjectionApi& api) : api_(api) {}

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

    bool inject(const TouchContact* contacts, std::size_t count) override {
        if (!initialized_) {
            lastError_ = "touch injection not initialised";
            return false;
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
        if (api_.injectTouchInput(static_cast<UINT32>(frame_.size()), frame_.data())) return true;
        lastError_ = windowsError(GetLastError());
        return false;
    }

    std::string lastError() const override { return lastError_; }

private:
    TouchInjectionApi api_;
    bool initialized_ = false;
    std::vector<POINTER_TOUCH_INFO> frame_;  // reused: one allocation for the run
    std::string lastError_;
};

}  // namespace

TouchInjectionApi systemTouchInjectionApi() {
    TouchInjectionApi api;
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
