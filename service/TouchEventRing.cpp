#include "service/TouchEventRing.h"

namespace vexitra {

void TouchEventRing::clear() {
    for (auto& flag : full_) flag.store(0, std::memory_order_relaxed);
    for (auto& slot : slots_) slot = TouchEvent{};
    producerIndex_.store(0, std::memory_order_relaxed);
    consumerIndex_.store(0, std::memory_order_relaxed);
    dropped_.store(0, std::memory_order_relaxed);
}

bool TouchEventRing::push(const TouchEvent& event) {
    const std::uint8_t producer = producerIndex_.load(std::memory_order_relaxed);
    const std::uint8_t next = static_cast<std::uint8_t>((producer + 1) % kSlots);
    // The acquire pairs with the reader's release of consumerIndex: once the
    // reader has moved past a slot, its copy out of that slot is complete and
    // the slot may be written again.
    if (next == consumerIndex_.load(std::memory_order_acquire)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    slots_[next] = event;
    full_[next].store(1, std::memory_order_relaxed);
    // Publishes the slot and its flag together.
    producerIndex_.store(next, std::memory_order_release);
    return true;
}

bool TouchEventRing::pop(TouchEvent& out) {
    const std::uint8_t consumer = consumerIndex_.load(std::memory_order_relaxed);
    if (consumer == producerIndex_.load(std::memory_order_acquire)) return false;
    const std::uint8_t next = static_cast<std::uint8_t>((consumer + 1) % kSlots);
    // The slot just taken stays off limits for the writer (it may only write
    // up to the slot before consumerIndex), so it can be read after the store.
    consumerIndex_.store(next, std::memory_order_release);
    if (full_[next].load(std::memory_order_relaxed) == 0) return false;
    full_[next].store(0, std::memory_order_relaxed);
    out = slots_[next];
    return true;
}

bool TouchEventRing::empty() const {
    return consumerIndex_.load(std::memory_order_acquire) ==
           producerIndex_.load(std::memory_order_acquire);
}

}  // namespace vexitra
