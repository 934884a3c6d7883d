#pragma once
// A fake host whose next pause or message box runs a step first, as the real
// window goes on handling messages sent from other threads (the library's
// notices, answers and dumps) and timers while it waits or a box is open.

#include <functional>
#include <string>

#include "tests/support/FakeDialogHost.h"

namespace testsupport {

class SteppingHost : public FakeDialogHost {
public:
    using FakeDialogHost::FakeDialogHost;
    std::function<void()> duringNextPause;
    std::function<void()> duringNextBox;
    void pause(unsigned milliseconds) override {
        FakeDialogHost::pause(milliseconds);
        if (auto step = std::move(duringNextPause)) {
            duringNextPause = nullptr;
            step();
        }
    }
    int messageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        if (auto step = std::move(duringNextBox)) {
            duringNextBox = nullptr;
            step();
        }
        return FakeDialogHost::messageBox(text, caption, flags);
    }
};

}  // namespace testsupport
