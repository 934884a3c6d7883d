#pragma once
// A control of our own that a dialog template declares by window class and
// a portable object draws. The dialog attaches the object to the template's
// control window (DialogHost::attachCustomControl); from then on the shell
// sends it the window's paint, size and erase requests, and the object asks
// for repaints through the site it was given.
//
// Lifetime: the object must outlive its attachment. The shell detaches it
// (attached(nullptr)) when the dialog attaches another object to the same
// id, when the dialog detaches it, or when the control window is destroyed;
// after that the object must not touch the site again.
// Threading: every call is made on the dialog's thread.

#include <string>

#include "platform/Canvas.h"

namespace platform {

// The control window as seen by the object attached to it.
class CustomControlSite {
public:
    virtual ~CustomControlSite() = default;
    // Client area of the control window in pixels (origin 0, 0).
    virtual Size clientSize() const = 0;
    // Asks for a repaint of the whole client area; with erase the window's
    // class background is painted first (WM_ERASEBKGND), without it the
    // next paint draws over what is on the screen.
    virtual void invalidate(bool erase) = 0;
    // Draws now, outside a paint request: calls the object's paint with a
    // canvas on the window's client area.
    virtual void paintNow() = 0;
    // Tells the operator something in a message box with an OK button and
    // the application's name as caption, owned by the dialog.
    virtual void showMessage(const std::string& text) = 0;
};

class CustomControl {
public:
    virtual ~CustomControl() = default;
    // The control window was attached (site non-null) or is being detached
    // (null). Called once for each.
    virtual void attached(CustomControlSite* site) = 0;
    // WM_PAINT: draw on the control's client area, origin at its top-left.
    virtual void paint(Canvas& canvas) = 0;
    // WM_SIZE: the client area has this size now.
    virtual void sizeChanged(Size /*client*/) {}
    // WM_ERASEBKGND: true when the object painted the background itself;
    // false lets the window's class background be painted.
    virtual bool eraseBackground(Canvas& /*canvas*/) { return false; }
};

// Registers a window class for a custom control of the program's own
// instance, unless a class of that name exists already: double clicks and
// full redraw on horizontal and vertical size changes, the default window
// procedure, no extra bytes, no icon, the arrow cursor, the button-face
// background, no menu. Dialog templates that name the class can be created
// only after this. False when registration failed. Hosts without window
// classes answer true.
bool registerCustomControlClass(const std::string& className);

}  // namespace platform
