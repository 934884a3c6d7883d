/*
 * Counts rings under a mutex, so that a waiter can sleep until the count differs from a ticket it
 * took earlier. Take the ticket before looking for work: a ring between the look and the wait then
 * changes the count, and the wait returns at once.
 */
#include "platform/Doorbell.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

struct Doorbell::State {
    std::mutex lock;
    std::condition_variable rung;
    std::uint32_t rings = 0;
};

Doorbell::Doorbell() : state_(std::make_unique<State>()) {}
Doorbell::~Doorbell() = default;

std::uint32_t Doorbell::ticket() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->rings;
}

void Doorbell::waitPast(std::uint32_t ticket) {
    std::unique_lock<std::mutex> hold(state_->lock);
    state_->rung.wait(hold, [&] { return state_->rings != ticket; });
}

bool Doorbell::waitPastFor(std::uint32_t ticket, std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(state_->lock);
    // False means the time ran out with the count still equal to the ticket.
    return state_->rung.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                 [&] { return state_->rings != ticket; });
}

void Doorbell::ring() {
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        ++state_->rings;
    }
    state_->rung.notify_all();
}

}  // namespace platform
