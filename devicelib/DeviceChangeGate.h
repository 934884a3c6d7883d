#pragma once
// Holds the library's device-change notice (0x503) back from a dialog while
// one of its handlers runs. A handler's pause or message box lets messages
// sent from the library's threads in; rebuilding the device list then would
// pull the frame from under the handler, which goes on with the frame it
// started with. The notice is kept instead (only the newest count matters)
// and handled when the outermost handler has finished.
//
// Contract: used on the dialog's thread only. `handle` must not throw; it
// runs counted as a handler, so a notice arriving while it runs (its own
// pauses) is kept too and handled after it, in turn.

#include <cstdint>
#include <functional>

namespace vexitra {

class DeviceChangeGate {
public:
    using Handle = std::function<void(std::uintptr_t count)>;

    explicit DeviceChangeGate(Handle handle);
    DeviceChangeGate(const DeviceChangeGate&) = delete;
    DeviceChangeGate& operator=(const DeviceChangeGate&) = delete;

    // A notice with the number of attached devices: handled at once when no
    // handler runs, otherwise kept in place of any notice kept before.
    void notice(std::uintptr_t count);

    // Marks a handler as running for its lifetime. When the outermost one
    // ends normally, a kept notice is handled. One ended by an exception
    // leaves the notice kept for the next notice or handler end.
    class Handler {
    public:
        explicit Handler(DeviceChangeGate& gate);
        ~Handler();
        Handler(const Handler&) = delete;
        Handler& operator=(const Handler&) = delete;

    private:
        DeviceChangeGate& gate_;
        int exceptions_;
    };

private:
    void handleKept();

    Handle handle_;
    int depth_ = 0;
    bool kept_ = false;
    std::uintptr_t keptCount_ = 0;
};

}  // namespace vexitra
