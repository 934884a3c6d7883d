#include "devicelib/DeviceChangeGate.h"

#include <exception>
#include <utility>

namespace vexitra {

DeviceChangeGate::DeviceChangeGate(Handle handle) : handle_(std::move(handle)) {}

void DeviceChangeGate::notice(std::uintptr_t count) {
    kept_ = true;
    keptCount_ = count;
    if (depth_ > 0) return;
    const Handler running(*this);  // its end handles the notice
}

// Called with depth_ counting the caller, so notices that arrive while one is
// handled are kept and taken here in turn rather than nesting.
void DeviceChangeGate::handleKept() {
    while (kept_) {
        kept_ = false;
        handle_(keptCount_);
    }
}

DeviceChangeGate::Handler::Handler(DeviceChangeGate& gate)
    : gate_(gate), exceptions_(std::uncaught_exceptions()) {
    ++gate_.depth_;
}

DeviceChangeGate::Handler::~Handler() {
    // Handling a notice while an exception unwinds could throw again and end
    // the program; the notice stays kept instead.
    if (gate_.depth_ == 1 && std::uncaught_exceptions() == exceptions_) gate_.handleKept();
    --gate_.depth_;
}

}  // namespace vexitra
