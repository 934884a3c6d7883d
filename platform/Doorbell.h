#pragma once
// Lets a thread sleep until another thread rings, without polling.
//
// The bell counts its rings. A sleeper takes a ticket (the count) first, then
// checks whatever it waits for, then calls waitPast(ticket), which returns at
// once when the bell has rung since the ticket was taken and otherwise when
// it next rings. So a ring that comes between the check and the sleep is
// never lost. Spurious returns do not happen: waitPast() returns only after
// a ring.
//
// Threading: every operation may be called from any thread. ring() takes a
// lock that is held only to count, so it never blocks for long; it is meant
// for the rare case that a sleeper needs waking, not for every event.
// Implementations: a mutex and condition variable (posix), a slim
// reader/writer lock and condition variable (win32, which also spares Wine a
// round trip to its server for every wake-up).

#include <cstdint>
#include <memory>

namespace platform {

class Doorbell {
public:
    Doorbell();
    ~Doorbell();
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    std::uint32_t ticket() const;
    void waitPast(std::uint32_t ticket);
    // The same, but gives up after about timeoutMs milliseconds. True when
    // the bell rang past the ticket, false when the time ran out first.
    bool waitPastFor(std::uint32_t ticket, std::uint32_t timeoutMs);
    // Wakes every thread in waitPast().
    void ring();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
