/*
 * Registers a window class for custom controls whose procedure is plain DefWindowProc, so its
 * windows do nothing special until something subclasses them.
 */
#include <windows.h>

#include <cstdio>

#include "platform/CustomControl.h"

namespace platform {

bool registerCustomControlClass(const std::string& className) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA existing{};
    // A repeated call for the same name ends here, since RegisterClass refuses a duplicate.
    if (GetClassInfoA(instance, className.c_str(), &existing)) return true;

    WNDCLASSA wc{};
    // Double clicks are delivered, and any size change repaints the whole window.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DefWindowProcA;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = nullptr;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour index + 1 stands for that colour's brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = className.c_str();
    if (RegisterClassA(&wc)) return true;
    std::fprintf(stderr, "RegisterClass(%s) failed: %lu\n", className.c_str(), GetLastError());
    return false;
}

}  // namespace platform
