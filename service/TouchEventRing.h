#pragma once
// Carries touch events from the library's callback thread (the one writer)
// to the main loop (the one reader). An event passes without a lock; only
// waking a sleeping reader takes the doorbell's short one.
//
// The library reports a frame's touches one callback after another, as fast
// as it can, so the ring must take a whole frame (a hand of forty fingers,
// several frames if the reader is held up by a send) while the main thread
// has not yet woken. 1024 slots: producerIndex is the slot written last,
// consumerIndex the slot taken last, equal indices mean empty, so at most
// 1023 events wait at a time. A writer that finds the ring full drops the new
// event and counts it, rather than lapping the reader and losing everything
// already queued.
//
// The reader does not poll: when the ring is empty it blocks in
// waitForEvent() until the writer publishes. The writer rings the doorbell
// only while the reader sleeps, so a busy reader costs the writer nothing
// beyond one atomic load.
//
// Threading: push() from one thread at a time, pop() and waitForEvent() from
// one thread at a time (the two sides may run concurrently). wake() from any
// thread. clear() only while neither side runs.

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/Doorbell.h"
#include "service/TouchEvent.h"

namespace vexitra {

class TouchEventRing {
public:
    static constexpr std::uint32_t kSlots = 1024;
    static constexpr std::uint32_t kCapacity = kSlots - 1;
    static_assert((kSlots & (kSlots - 1)) == 0, "slot count is a power of two");

    TouchEventRing() { clear(); }

    // Zeroes the flags, then the slots, both indices and the drop count.
    void clear();

    // Writer side. False when the ring is full and the event was dropped.
    bool push(const TouchEvent& event);

    // Reader side: one step of the main loop. When events are waiting, moves
    // consumerIndex on by one; if that slot's flag is set, clears it, copies
    // the event out and answers true. False when empty or the slot was clear.
    bool pop(TouchEvent& out);

    // Reader side: returns at once when an event is waiting; otherwise blocks
    // until push() publishes one, wake() is called or timeoutMs milliseconds
    // have passed (kWaitForever: no limit). May return with the ring still
    // empty, so callers check again.
    static constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;
    void waitForEvent(std::uint32_t timeoutMs = kWaitForever);
    // Any thread: ends a waitForEvent() that is blocked now or starts next.
    void wake();

    bool empty() const;
    // Events dropped because the ring was full.
    std::uint64_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }

    std::uint32_t producerIndex() const { return producerIndex_.load(std::memory_order_acquire); }
    std::uint32_t consumerIndex() const { return consumerIndex_.load(std::memory_order_acquire); }

private:
    void ringDoorbell();

    std::array<TouchEvent, kSlots> slots_{};
    std::array<std::atomic<std::int32_t>, kSlots> full_{};
    // Each written by one side only.
    std::atomic<std::uint32_t> producerIndex_{0};
    std::atomic<std::uint32_t> consumerIndex_{0};
    std::atomic<std::uint64_t> dropped_{0};
    // The reader announces its sleep here; the writer looks before ringing.
    std::atomic<bool> readerSleeping_{false};
    // Set by wake(), taken by the next wait.
    std::atomic<bool> wakeRequested_{false};
    // Rung for every wake-up; the reader sleeps on it.
    platform::Doorbell doorbell_;
};

}  // namespace vexitra
