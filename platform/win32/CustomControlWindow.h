#pragma once
// The Win32 side of a custom control: subclasses a dialog's control window
// and sends its paint, size and erase requests to the portable object
// attached to it, which in turn reaches the window through this site.
//
// One per attachment, owned by the dialog's Win32Host. Destroying it (or the
// control window going away first) restores the window's own procedure and
// detaches the object. Use on the window's thread only.

#include <windows.h>

#include <string>

#include "platform/CustomControl.h"

namespace platform::win32 {

class CustomControlWindow : public CustomControlSite {
public:
    // Subclasses window and calls control.attached(this). owner is the
    // window that message boxes belong to; caption their title.
    CustomControlWindow(HWND window, CustomControl& control, HWND owner, std::string caption);
    ~CustomControlWindow() override;
    CustomControlWindow(const CustomControlWindow&) = delete;
    CustomControlWindow& operator=(const CustomControlWindow&) = delete;

    HWND hwnd() const { return window_; }
    // False once the control window was destroyed or the subclassing failed.
    bool isAttached() const { return control_ != nullptr; }

    Size clientSize() const override;
    void invalidate(bool erase) override;
    void paintNow() override;
    void showMessage(const std::string& text) override;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Puts the window's procedure back and tells the object it is detached.
    void detach();

    HWND window_;
    CustomControl* control_;
    HWND owner_;
    std::string caption_;
    WNDPROC previous_ = nullptr;
};

}  // namespace platform::win32
