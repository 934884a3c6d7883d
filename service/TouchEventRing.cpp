#include "service/TouchEventRing.h"

namespace vexitra {

namespace {

constexpr std::uint32_t following(std::uint32_t index) {
    return (index + 1) & (TouchEventRing::kSlots - 1);
}

}  // namespace

void TouchEventRing::clear() {
    for (auto& flag : full_) flag.store(0, std::memory_order_relaxed);
    for (auto& slot : slots_) slot = TouchEvent{};
    producerIndex_.store(0, std::memory_order_relaxed);
    consumerIndex_.store(0, std::memory_order_relaxed);
    dropped_.store(0, std::memory_order_relaxed);
    readerSleeping_.store(false, std::memory_order_relaxed);
    wakeRequested_.store(false, std::memory_order_relaxed);
}

bool TouchEventRing::push(const TouchEvent& event) {
    const std::uint32_t producer = producerIndex_.load(std::memory_order_relaxed);
    const std::uint32_t next = following(producer);
    // The acquire pairs with the reader's release of consumerIndex: once the
    // reader has moved past a slot, its copy out of that slot is complete and
    // the slot may be written again.
    if (next == consumerIndex_.load(std::memory_order_acquire)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    slots_[next] = event;
    full_[next].store(1, std::memory_order_relaxed);
    // Publishes the slot and its flag together. Sequentially consistent, like
    // the reader's announcement of its sleep: of this store and that one,
    // each side sees the other's, so either the reader finds the event before
    // it sleeps or this side finds the reader asleep and rings.
    producerIndex_.store(next, std::memory_order_seq_cst);
    // One ring per sleep: the exchange lets only the first event after the
    // reader dozed off pay for the wake-up.
    if (readerSleeping_.load(std::memory_order_seq_cst) &&
        readerSleeping_.exchange(false, std::memory_order_seq_cst))
        ringDoorbell();
    return true;
}

bool TouchEventRing::pop(TouchEvent& out) {
    const std::uint32_t consumer = consumerIndex_.load(std::memory_order_relaxed);
    if (consumer == producerIndex_.load(std::memory_order_acquire)) return false;
    const std::uint32_t next = following(consumer);
    // The slot just taken stays off limits for the writer (it may only write
    // up to the slot before consumerIndex), so it can be read after the store.
    consumerIndex_.store(next, std::memory_order_release);
    if (full_[next].load(std::memory_order_relaxed) == 0) return false;
    full_[next].store(0, std::memory_order_relaxed);
    out = slots_[next];
    return true;
}

void TouchEventRing::waitForEvent(std::uint32_t timeoutMs) {
    if (!empty()) return;
    // The ticket is taken before the sleep is announced, so a ring that
    // comes any time after the announcement is past the ticket and the wait
    // below does not block (or ends).
    const std::uint32_t ticket = doorbell_.ticket();
    readerSleeping_.store(true, std::memory_order_seq_cst);
    if (!wakeRequested_.exchange(false, std::memory_order_seq_cst) &&
        consumerIndex_.load(std::memory_order_relaxed) ==
            producerIndex_.load(std::memory_order_seq_cst)) {
        if (timeoutMs == kWaitForever)
            doorbell_.waitPast(ticket);
        else
            doorbell_.waitPastFor(ticket, timeoutMs);
    }
    readerSleeping_.store(false, std::memory_order_relaxed);
}

void TouchEventRing::wake() {
    wakeRequested_.store(true, std::memory_order_seq_cst);
    ringDoorbell();
}

void TouchEventRing::ringDoorbell() { doorbell_.ring(); }

bool TouchEventRing::empty() const {
    return consumerIndex_.load(std::memory_order_acquire) ==
           producerIndex_.load(std::memory_order_acquire);
}

}  // namespace vexitra
