#include "platform/win32/CustomControlWindow.h"

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "platform/win32/GdiCanvas.h"

namespace platform::win32 {

namespace {

// The object behind a subclassed window. A property rather than the user
// data slot: the slot belongs to whoever made the window class.
constexpr char kSiteProperty[] = "VexitraCustomControl";

// The same link kept on this side as well: every message to the window
// looks its object up, and Wine answers GetProp with a round trip to its
// server. Windows get their messages on the thread that made them, which
// is also the thread that attaches and detaches.
thread_local std::vector<std::pair<HWND, CustomControlWindow*>> attachedWindows;

CustomControlWindow* attachedTo(HWND window) {
    for (const auto& [w, site] : attachedWindows)
        if (w == window) return site;
    return nullptr;
}

void forget(HWND window) {
    for (auto it = attachedWindows.begin(); it != attachedWindows.end(); ++it) {
        if (it->first == window) {
            attachedWindows.erase(it);
            return;
        }
    }
}

void traceFailure(const char* what) {
    std::printf("[Control] %s failed (error %lu)\n", what, GetLastError());
    std::fflush(stdout);
}

// No exception may cross the window procedure into the system's code.
template <typename F>
void guarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        std::printf("[Control] %s: %s\n", what, e.what());
        std::fflush(stdout);
    } catch (...) {
        std::printf("[Control] %s: unknown exception\n", what);
        std::fflush(stdout);
    }
}

}  // namespace

CustomControlWindow::CustomControlWindow(HWND window, CustomControl& control, HWND owner,
                                         std::string caption)
    : window_(window), control_(&control), owner_(owner), caption_(std::move(caption)) {
    if (!SetPropA(window_, kSiteProperty, this)) {
        traceFailure("SetProp");
        control_ = nullptr;
        return;
    }
    previous_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CustomControlWindow::procedure)));
    if (!previous_) {
        traceFailure("SetWindowLongPtr(GWLP_WNDPROC)");
        RemovePropA(window_, kSiteProperty);
        control_ = nullptr;
        return;
    }
    forget(window_);
    attachedWindows.emplace_back(window_, this);
    guarded("attach", [&] { control_->attached(this); });
}

CustomControlWindow::~CustomControlWindow() { detach(); }

void CustomControlWindow::detach() {
    if (!control_) return;
    CustomControl* control = control_;
    control_ = nullptr;
    if (attachedTo(window_) == this) forget(window_);
    if (IsWindow(window_)) {
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        RemovePropA(window_, kSiteProperty);
    }
    guarded("detach", [&] { control->attached(nullptr); });
}

Size CustomControlWindow::clientSize() const {
    RECT r{};
    if (!GetClientRect(window_, &r)) return Size{};
    return Size{static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)};
}

void CustomControlWindow::invalidate(bool erase) {
    if (!InvalidateRect(window_, nullptr, erase ? TRUE : FALSE)) traceFailure("InvalidateRect");
}

void CustomControlWindow::paintNow() {
    if (!control_) return;
    HDC dc = GetDC(window_);
    if (!dc) {
        traceFailure("GetDC");
        return;
    }
    {
        GdiCanvas canvas(dc);  // gives its objects back before the DC goes
        guarded("paint", [&] { control_->paint(canvas); });
    }
    ReleaseDC(window_, dc);
}

void CustomControlWindow::showMessage(const std::string& text) {
    if (MessageBoxA(owner_, text.c_str(), caption_.c_str(), MB_OK) == 0) traceFailure("MessageBox");
}

LRESULT CALLBACK CustomControlWindow::procedure(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    CustomControlWindow* self = attachedTo(window);
    if (!self) self = static_cast<CustomControlWindow*>(GetPropA(window, kSiteProperty));
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT CustomControlWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = previous_;
    HWND window = window_;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(window_, &ps);
        if (dc) {
            GdiCanvas canvas(dc);
            guarded("paint", [&] { control_->paint(canvas); });
        }
        EndPaint(window_, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        bool erased = false;
        {
            GdiCanvas canvas(reinterpret_cast<HDC>(wParam));
            guarded("erase", [&] { erased = control_->eraseBackground(canvas); });
        }
        if (erased) return 1;
        break;
    }
    case WM_SIZE: {
        Size size{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        guarded("size", [&] { control_->sizeChanged(size); });
        break;
    }
    case WM_NCDESTROY:
        // The window goes; the object stays with its owner, unattached.
        detach();
        break;
    default:
        break;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

}  // namespace platform::win32
