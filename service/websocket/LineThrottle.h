#pragma once
// Console lines that an outside peer can provoke (one per connection, per
// refused request, per bad frame) at most once an interval per kind of line;
// the lines held back are counted and their number told when the interval
// has run out. A client that connects a thousand times a second then costs
// the console one line a second, not a thousand.
//
// Threading: one thread (the hub's).

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vexitra {
namespace websocket {

class LineThrottle {
public:
    using Log = std::function<void(const std::string& line)>;

    explicit LineThrottle(std::uint64_t intervalMs) : intervalMs_(intervalMs) {}

    // kind names the sort of line ("port 3333: clients refused (403)");
    // line is what is printed when it goes out.
    void say(const std::string& kind, const std::string& line, std::uint64_t nowMs, const Log& log);
    // Tells how many lines of each kind were held back, for the kinds whose
    // interval has run out.
    void flush(std::uint64_t nowMs, const Log& log);
    // When flush() next has something to tell; UINT64_MAX when never.
    std::uint64_t nextDueMs() const;

private:
    struct Kind {
        std::uint64_t lastMs = 0;
        std::uint64_t held = 0;
    };
    std::uint64_t intervalMs_;
    std::map<std::string, Kind> kinds_;
};

}  // namespace websocket
}  // namespace vexitra
