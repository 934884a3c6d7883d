#pragma once
// Injected touch contacts at desktop pixel positions. Windows 8 and later:
// InitializeTouchInjection and InjectTouchInput, looked up in user32 at run
// time because the product also runs on systems without them. Elsewhere (and
// on Windows without them) touch injection is not available.
//
// Threading: none of its own; one thread calls initialize() and inject().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// One contact of an injected frame.
struct TouchContact {
    enum class Phase : std::uint8_t {
        Down,    // comes down in this frame
        Update,  // stays down, moved or not
        Up,      // lifted; at the position of its last Down or Update
    };
    std::uint32_t pointerId = 0;  // 0 .. maxContacts - 1, unique among the live contacts
    Phase phase = Phase::Down;
    std::int32_t x = 0;  // desktop pixels
    std::int32_t y = 0;
    // The contact's area around (x, y), right and bottom exclusive.
    std::int32_t areaLeft = 0;
    std::int32_t areaTop = 0;
    std::int32_t areaRight = 0;
    std::int32_t areaBottom = 0;
};

class TouchInjector {
public:
    // Most contacts the system takes at once.
    static constexpr std::uint32_t kMaxContacts = 256;

    virtual ~TouchInjector() = default;

    // Once, before any inject(), with 1 .. kMaxContacts and the system's
    // default touch feedback. False when touch injection is not available
    // here (the functions are missing, or the system refuses).
    virtual bool initialize(std::uint32_t maxContacts) = 0;

    // One frame: every live contact, each once. False when the system
    // refused the frame; lastError() then says why.
    virtual bool inject(const TouchContact* contacts, std::size_t count) = 0;

    // The system's reason for the last refusal, for the console.
    virtual std::string lastError() const = 0;
};

// The platform's injector. Never null; initialize() tells whether it works.
std::unique_ptr<TouchInjector> createTouchInjector();

}  // namespace platform
