/*
 * Runs a message-only window on a thread of its own and passes application messages sent to it on
 * to a callback. start() waits in begin() until the thread reports its window handle through a
 * promise; the thread then calls the creation callback and pumps messages until the window is
 * destroyed. Both callbacks run on that thread, not on the one that called start().
 */
#include "platform/DeviceNoticeWindow.h"

#include <windows.h>

#include <cstdio>
#include <future>
#include <thread>
#include <utility>

namespace platform {

namespace {

const char kClassName[] = "VexitraDeviceNoticeWindow";

class Win32NoticeWindow : public DeviceNoticeWindow {
public:
    Win32NoticeWindow(Created onCreated, Message onMessage)
        : onCreated_(std::move(onCreated)), onMessage_(std::move(onMessage)) {}

    ~Win32NoticeWindow() override {
        // Only the thread that made a window can destroy it, so the close is posted: DefWindowProc
        // answers WM_CLOSE with DestroyWindow, WM_DESTROY posts the quit message and the loop
        // ends. The join keeps the callbacks alive until then.
        if (hwnd_ != nullptr) PostMessageA(hwnd_, WM_CLOSE, 0, 0);
        if (thread_.joinable()) thread_.join();
    }

    // False when the window could not be made; the thread has ended then.
    bool begin() {
        std::promise<HWND> made;
        std::future<HWND> window = made.get_future();
        thread_ = std::thread([this, &made] { run(made); });
        hwnd_ = window.get();
        if (hwnd_ == nullptr) thread_.join();
        return hwnd_ != nullptr;
    }

    void* handle() const override { return hwnd_; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<Win32NoticeWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        // Takes 0x400 to 0x7FFF; a lower one such as WM_CLOSE (0x10) goes to DefWindowProc.
        if (self != nullptr && message >= WM_USER && message <= 0x7FFF) {
            if (self->onMessage_)
                runGuarded("message handler", [&] {
                    self->onMessage_(message, static_cast<std::uintptr_t>(wparam));
                });
            return 0;
        }
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }

    static bool registerClass() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &windowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kClassName;
        // The class outlives the window, so a second window finds it registered already.
        if (RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
        std::fprintf(stderr, "notice window: RegisterClass failed: %lu\n", GetLastError());
        return false;
    }

    void run(std::promise<HWND>& made) {
        HWND hwnd = nullptr;
        if (registerClass()) {
            hwnd = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
            if (hwnd == nullptr)
                std::fprintf(stderr, "notice window: CreateWindowEx failed: %lu\n", GetLastError());
        }
        if (hwnd != nullptr) SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        made.set_value(hwnd);
        if (hwnd == nullptr) return;

        // The handle is already handed out, so start() may return before this callback has
        // finished.
        if (onCreated_) runGuarded("registration", [&] { onCreated_(hwnd); });
        MSG msg;
        // Zero means WM_QUIT and -1 an error; both end the thread.
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    Created onCreated_;
    Message onMessage_;
    HWND hwnd_ = nullptr;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<DeviceNoticeWindow> DeviceNoticeWindow::start(Created onCreated, Message onMessage) {
    try {
        auto window = std::make_unique<Win32NoticeWindow>(std::move(onCreated), std::move(onMessage));
        if (!window->begin()) return nullptr;
        return window;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "notice window: cannot start its thread: %s\n", e.what());
        return nullptr;
    }
}

}  // namespace platform
