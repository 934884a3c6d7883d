#pragma once
// Carries touch events from the library's callback thread (the one writer)
// to the main loop (the one reader) without locks.
//
// 16 slots; producerIndex is the slot written last, consumerIndex the slot
// taken last, and equal indices mean empty. So at most 15 events wait at a
// time. A writer that finds the ring full drops the new event and counts it,
// rather than lapping the reader and losing everything already queued.
//
// Threading: push() from one thread at a time, pop() from one thread at a
// time (the two may run concurrently). clear() only while neither runs.

#include <array>
#include <atomic>
#include <cstdint>

#include "service/TouchEvent.h"

namespace vexitra {

class TouchEventRing {
public:
    static constexpr std::uint8_t kSlots = 16;
    static constexpr std::uint8_t kCapacity = kSlots - 1;

    TouchEventRing() { clear(); }

    // Zeroes the flags, then the slots and both indices.
    void clear();

    // Writer side. False when the ring is full and the event was dropped.
    bool push(const TouchEvent& event);

    // Reader side: one step of the main loop. When events are waiting, moves
    // consumerIndex on by one; if that slot's flag is set, clears it, copies
    // the event out and answers true. False when empty or the slot was clear.
    bool pop(TouchEvent& out);

    bool empty() const;
    // Events dropped because the ring was full.
    std::uint64_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }

    std::uint8_t producerIndex() const { return producerIndex_.load(std::memory_order_acquire); }
    std::uint8_t consumerIndex() const { return consumerIndex_.load(std::memory_order_acquire); }

private:
    std::array<TouchEvent, kSlots> slots_{};
    std::array<std::atomic<std::int32_t>, kSlots> full_{};
    std::atomic<std::uint8_t> producerIndex_{0};
    std::atomic<std::uint8_t> consumerIndex_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace vexitra
