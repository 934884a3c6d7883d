#include <windows.h>

#include <cstdio>

#include "platform/CustomControl.h"

namespace platform {

bool registerCustomControlClass(const std::string& className) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA existing{};
    if (GetClassInfoA(instance, className.c_str(), &existing)) return true;

    WNDCLASSA wc{};
    // A DC of the window's own: a shared one is reset at every BeginPaint
    // and EndPaint, and each reset selects the stock font again, which
    // Wine's X11 driver answers by reading the X resources afresh. A
    // control repainted for every frame dump would pay that twice a paint.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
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
