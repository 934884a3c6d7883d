#include "platform/Doorbell.h"

#include <windows.h>

namespace platform {

// Slim reader/writer lock and condition variable rather than the C++ runtime's
// (which MinGW builds on semaphores, one kernel object wait per wake-up).
struct Doorbell::State {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE rung = CONDITION_VARIABLE_INIT;
    std::uint32_t rings = 0;
};

Doorbell::Doorbell() : state_(std::make_unique<State>()) {}
Doorbell::~Doorbell() = default;

std::uint32_t Doorbell::ticket() const {
    AcquireSRWLockExclusive(&state_->lock);
    const std::uint32_t rings = state_->rings;
    ReleaseSRWLockExclusive(&state_->lock);
    return rings;
}

void Doorbell::waitPast(std::uint32_t ticket) {
    AcquireSRWLockExclusive(&state_->lock);
    // Wake-ups without a ring are possible; only a changed count ends the wait.
    while (state_->rings == ticket)
        SleepConditionVariableSRW(&state_->rung, &state_->lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&state_->lock);
}

bool Doorbell::waitPastFor(std::uint32_t ticket, std::uint32_t timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    AcquireSRWLockExclusive(&state_->lock);
    while (state_->rings == ticket) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        SleepConditionVariableSRW(&state_->rung, &state_->lock, static_cast<DWORD>(deadline - now), 0);
    }
    const bool rang = state_->rings != ticket;
    ReleaseSRWLockExclusive(&state_->lock);
    return rang;
}

void Doorbell::ring() {
    AcquireSRWLockExclusive(&state_->lock);
    ++state_->rings;
    ReleaseSRWLockExclusive(&state_->lock);
    WakeAllConditionVariable(&state_->rung);
}

}  // namespace platform
