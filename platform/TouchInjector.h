#pragma once
// Injected touch contacts at desktop pixel positions. Windows 8 and later:
// InitializeTouchInjection and InjectTouchInput, looked up in user32 at run
// time because the product also runs on systems without them. Elsewhere (and
// on Windows without them) touch injection is not available.
//
// What the system holds the caller to: every frame names every contact that
// is down, a contact comes down once and goes up (or is cancelled) once, an
// up is where the contact last was, and a contact not refreshed for about
// 100 ms is cancelled by the system itself.
//
// Threading: none of its own; one thread calls every function.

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
        Up,      // lifted by its finger; at the position of its last Down or Update
        Cancel,  // ended without its finger lifting (no tap or drop completes); ditto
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

// The desktop across every monitor, in desktop pixels, right and bottom
// exclusive.
struct DesktopRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const DesktopRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const DesktopRect& o) const { return !(*this == o); }
};

class TouchInjector {
public:
    // Most contacts the system takes at once.
    static constexpr std::uint32_t kMaxContacts = 256;

    enum class Result : std::uint8_t {
        Injected,
        // The system was not ready for the frame even after a few spaced
        // tries; the contacts stand as they were, the same frame is due again.
        Busy,
        // The system refused the frame and, with it, ended every contact.
        Refused,
    };

    virtual ~TouchInjector() = default;

    // Once, before any inject(), with 1 .. kMaxContacts and the system's
    // default touch feedback. False when touch injection is not available
    // here (the functions are missing, or the system refuses).
    virtual bool initialize(std::uint32_t maxContacts) = 0;

    // One frame: every contact that is down or changes, each once.
    // lastError() says why when it was not injected.
    virtual Result inject(const TouchContact* contacts, std::size_t count) = 0;

    // The system's reason for the last refusal, for the console.
    virtual std::string lastError() const = 0;

    // The desktop as it is now; false where that is not known.
    virtual bool desktop(DesktopRect& out) const = 0;
};

// The platform's injector. Never null; initialize() tells whether it works.
std::unique_ptr<TouchInjector> createTouchInjector();

}  // namespace platform
