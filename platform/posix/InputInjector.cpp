/*
 * Sends artificial pointer motion and left button events to the X server through XTest.
 * createInputInjector() chooses the implementation: the XTest one when the default display opens
 * and has the extension, otherwise one whose actions do nothing and whose available() is false.
 * The caller gets an object in either case.
 */
#include "platform/InputInjector.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <mutex>

namespace platform {

namespace {

// XTest on the default display. Xlib is not thread-safe per display, and the
// callers run on library threads, so each injection holds a lock.
class XTestInjector final : public InputInjector {
public:
    // Takes over the display connection; the destructor closes it.
    explicit XTestInjector(Display* display) : display_(display) {}
    ~XTestInjector() override { XCloseDisplay(display_); }

    bool available() const override { return true; }

    void setCursorPos(int x, int y) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Screen -1 stands for the screen the pointer is on at the moment.
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        // Xlib buffers requests, so without the flush the event could stay unsent until some later
        // call.
        XFlush(display_);
    }
    void leftDown() override { button(True); }
    void leftUp() override { button(False); }
    void moveZero() override {
        std::lock_guard<std::mutex> lock(mutex_);
        XTestFakeRelativeMotionEvent(display_, 0, 0, CurrentTime);
        XFlush(display_);
    }

private:
    void button(Bool press) {
        std::lock_guard<std::mutex> lock(mutex_);
        XTestFakeButtonEvent(display_, 1, press, CurrentTime);
        XFlush(display_);
    }

    Display* display_;
    std::mutex mutex_;
};

class NoInjector final : public InputInjector {
public:
    bool available() const override { return false; }
    void setCursorPos(int, int) override {}
    void leftDown() override {}
    void leftUp() override {}
    void moveZero() override {}
};

}  // namespace

std::unique_ptr<InputInjector> createInputInjector() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::make_unique<NoInjector>();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        return std::make_unique<NoInjector>();
    }
    return std::make_unique<XTestInjector>(display);
}

}  // namespace platform
