// The least a scope can cost for a dump stream under the window system:
// the simulated frame library streams dumps to a window with two chart-sized
// child windows, each dump asks for a repaint of both (one InvalidateRect
// each, as the scope's charts do), and each paint is a bare BeginPaint /
// EndPaint, or that plus the one block copy of a frame-sized bitmap to the
// window that a chart's repaint ends with. Nothing is drawn, no point is
// stored, no timer runs. bench/chart/scope_cpu_wine.sh measures its CPU
// share the same way as the scope's, so that the two can be set side by
// side.
//
//   scope_floor [bare|copy]     runs until its window is closed
//
// The frame's library is the one beside the program (VEXITRA_SIM chooses
// the simulated frame); the first frame listed is put into mode 1.

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "devicelib/DeviceLibrary.h"
#include "devicelib/DeviceRecords.h"
#include "devicelib/MessageIds.h"
#include "scope/chart/RealTimeChart.h"

namespace {

// The scope's charts as its dialog lays them out at its first size.
constexpr int kChartWidth = 930;
constexpr int kChartHeight = 149;
constexpr int kFrameWidth = kChartWidth - 4;
constexpr int kFrameHeight = kChartHeight - 4;

struct Floor {
    HWND charts[2] = {nullptr, nullptr};
    bool copy = false;
    HDC frameDc = nullptr;  // a frame-sized 32-bit DIB section, for the copy
    HBITMAP frameBitmap = nullptr;
    HGDIOBJ frameOriginal = nullptr;
    long long dumps = 0;
} floorState;

bool makeFrame() {
    floorState.frameDc = CreateCompatibleDC(nullptr);
    if (!floorState.frameDc) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kFrameWidth;
    info.bmiHeader.biHeight = -kFrameHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    floorState.frameBitmap =
        CreateDIBSection(floorState.frameDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!floorState.frameBitmap || !bits) return false;
    floorState.frameOriginal = SelectObject(floorState.frameDc, floorState.frameBitmap);
    auto* pixels = static_cast<unsigned*>(bits);
    for (int i = 0; i < kFrameWidth * kFrameHeight; ++i) pixels[i] = 0x008040u;  // the plot colour
    return true;
}

void releaseFrame() {
    if (floorState.frameDc) {
        if (floorState.frameOriginal) SelectObject(floorState.frameDc, floorState.frameOriginal);
        DeleteDC(floorState.frameDc);
    }
    if (floorState.frameBitmap) DeleteObject(floorState.frameBitmap);
}

LRESULT CALLBACK chartProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(window, &ps);
        if (dc && floorState.copy && floorState.frameDc)
            BitBlt(dc, 0, 0, kFrameWidth, kFrameHeight, floorState.frameDc, 0, 0, SRCCOPY);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK topProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case vexitra::kMsgDump:
        ++floorState.dumps;
        for (HWND chart : floorState.charts) InvalidateRect(chart, nullptr, FALSE);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    floorState.copy = argc > 1 && std::strcmp(argv[1], "copy") == 0;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!CRealTimeChart::RegisterWindowClass()) return 1;
    WNDCLASSA top{};
    top.lpfnWndProc = topProcedure;
    top.hInstance = instance;
    top.hCursor = LoadCursor(nullptr, IDC_ARROW);
    top.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    top.lpszClassName = "ScopeFloor";
    if (!RegisterClassA(&top)) return 1;
    HWND window = CreateWindowExA(0, "ScopeFloor", "Scope floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                  0, 980, 800, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    for (int i = 0; i < 2; ++i) {
        floorState.charts[i] =
            CreateWindowExA(0, kChartWindowClass, "", WS_CHILD | WS_VISIBLE, 25, 130 + 221 * i,
                            kChartWidth, kChartHeight, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(1000 + i)), instance, nullptr);
        if (!floorState.charts[i]) return 1;
        SetWindowLongPtrA(floorState.charts[i], GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(&chartProcedure));
    }
    if (floorState.copy && !makeFrame()) {
        std::printf("scope_floor: no DIB section\n");
        return 1;
    }

    vexitra::DeviceLibrary library;
    if (!library.load()) {
        std::printf("scope_floor: cannot load %s\n", vexitra::DeviceLibrary::fileName().c_str());
        return 1;
    }
    library.registerVexitraUSBEvent(window);
    char name[vexitra::kDeviceTextSize] = {}, version[vexitra::kDeviceTextSize] = {};
    int type = 0, usb = -1;
    if (library.getUSBConnectCount() < 1 || library.getDeviceinfo(0, name, version, &type, &usb) < 0 ||
        usb < 0) {
        std::printf("scope_floor: no frame\n");
        return 1;
    }
    std::printf("scope_floor: %s paints, frame %s (usb %d) in mode 1\n",
                floorState.copy ? "copying" : "bare", name, usb);
    std::fflush(stdout);
    library.setDump(usb, 1);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    library.setDump(usb, 0);
    library.release();
    releaseFrame();
    return 0;
}
