#pragma once
// The two touch injection functions of Windows 8 and later, as the Win32
// touch injector calls them. The product looks them up in user32 at run time
// (systemTouchInjectionApi()); the injector itself takes them as given, so
// that its test program can hand it recording functions of its own.
//
// Include this before any other header that includes <windows.h>: the
// pointer input declarations need Windows 8 declarations switched on, while
// the programs otherwise build for Windows 7.

#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0602
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0602
#endif
#if !defined(WINVER) || WINVER < 0x0602
#undef WINVER
#define WINVER 0x0602
#endif

#include <windows.h>

#include <memory>

#include "platform/TouchInjector.h"

namespace platform::win32 {

using InitializeTouchInjectionFn = BOOL(WINAPI*)(UINT32 maxCount, DWORD mode);
using InjectTouchInputFn = BOOL(WINAPI*)(UINT32 count, const POINTER_TOUCH_INFO* contacts);
// The virtual screen: every monitor's desktop area, right and bottom exclusive.
using VirtualScreenFn = BOOL(WINAPI*)(RECT* out);

struct TouchInjectionApi {
    InitializeTouchInjectionFn initializeTouchInjection = nullptr;
    InjectTouchInputFn injectTouchInput = nullptr;
    VirtualScreenFn virtualScreen = nullptr;  // null: the desktop is not known
};

// The system's functions from user32; null where this Windows (or Wine)
// has none. The virtual screen comes from GetSystemMetrics.
TouchInjectionApi systemTouchInjectionApi();

// A touch injector that calls these functions; one missing makes it
// unavailable.
std::unique_ptr<TouchInjector> createTouchInjector(const TouchInjectionApi& api);

}  // namespace platform::win32
