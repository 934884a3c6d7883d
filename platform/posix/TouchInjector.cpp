#include "platform/TouchInjector.h"

namespace platform {

namespace {

// The native service injects mouse input through XTest; X has no injected
// touch contacts that applications read the way Windows applications read
// theirs, so touch injection is a Windows capability only.
class NoTouchInjector final : public TouchInjector {
public:
    bool initialize(std::uint32_t) override { return false; }
    Result inject(const TouchContact*, std::size_t) override { return Result::Refused; }
    std::string lastError() const override { return "touch injection is Windows only"; }
    bool desktop(DesktopRect&) const override { return false; }
};

}  // namespace

std::unique_ptr<TouchInjector> createTouchInjector() { return std::make_unique<NoTouchInjector>(); }

}  // namespace platform
