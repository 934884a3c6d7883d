#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "service/TouchEventRing.h"

using vexitra::TouchEvent;
using vexitra::TouchEventRing;

namespace {

TouchEvent withId(int id) {
    TouchEvent e;
    e.endpointKey = 3333;
    e.touchId = id;
    e.eventType = 3;
    e.x = 0.25f;
    e.y = 0.75f;
    return e;
}

std::vector<int> drain(TouchEventRing& ring) {
    std::vector<int> ids;
    TouchEvent e;
    while (!ring.empty())
        if (ring.pop(e)) ids.push_back(e.touchId);
    return ids;
}

TEST(TouchEventRing, DeliversInOrderStartingAtSlotOne) {
    TouchEventRing ring;
    EXPECT_TRUE(ring.empty());
    ASSERT_TRUE(ring.push(withId(1)));
    EXPECT_EQ(ring.producerIndex(), 1);
    ASSERT_TRUE(ring.push(withId(2)));
    TouchEvent e;
    ASSERT_TRUE(ring.pop(e));
    EXPECT_EQ(e.touchId, 1);
    EXPECT_FLOAT_EQ(e.y, 0.75f);
    EXPECT_EQ(ring.consumerIndex(), 1);
    EXPECT_EQ(drain(ring), std::vector<int>{2});
    EXPECT_FALSE(ring.pop(e));
}

TEST(TouchEventRing, WrapsAroundTheSlots) {
    TouchEventRing ring;
    std::vector<int> got;
    const int total = 3 * static_cast<int>(TouchEventRing::kSlots) + 5;
    for (int id = 1; id <= total; ++id) {
        ASSERT_TRUE(ring.push(withId(id)));
        if (id % 700 == 0) {
            auto part = drain(ring);
            got.insert(got.end(), part.begin(), part.end());
        }
    }
    auto rest = drain(ring);
    got.insert(got.end(), rest.begin(), rest.end());
    ASSERT_EQ(got.size(), static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) ASSERT_EQ(got[i], i + 1);
    EXPECT_EQ(ring.droppedCount(), 0u);
}

// The library reports a frame's touches back to back; a hand of forty fingers
// (and several such frames while the reader is held up) must fit.
TEST(TouchEventRing, HoldsManyFramesOfFortyTouches) {
    EXPECT_GE(TouchEventRing::kCapacity, 1000u);
    TouchEventRing ring;
    for (int id = 1; id <= 25 * 40; ++id) ASSERT_TRUE(ring.push(withId(id)));
    EXPECT_EQ(drain(ring).size(), 1000u);
    EXPECT_EQ(ring.droppedCount(), 0u);
}

// With the reader stalled, the ring keeps every pending event and drops (and
// counts) what comes after, instead of lapping and losing them all.
TEST(TouchEventRing, OverrunKeepsThePendingEventsAndCountsTheDrops) {
    TouchEventRing ring;
    const int capacity = static_cast<int>(TouchEventRing::kCapacity);
    int accepted = 0;
    for (int id = 1; id <= capacity + 2; ++id) accepted += ring.push(withId(id)) ? 1 : 0;
    EXPECT_EQ(accepted, capacity);
    EXPECT_EQ(ring.droppedCount(), 2u);
    EXPECT_FALSE(ring.empty());

    std::vector<int> expected;
    for (int id = 1; id <= capacity; ++id) expected.push_back(id);
    EXPECT_EQ(drain(ring), expected);

    // Room again once the reader has caught up.
    EXPECT_TRUE(ring.push(withId(capacity + 3)));
    EXPECT_EQ(drain(ring), std::vector<int>{capacity + 3});
    EXPECT_EQ(ring.droppedCount(), 2u);
}

TEST(TouchEventRing, ClearEmptiesEverything) {
    TouchEventRing ring;
    for (int id = 1; id <= static_cast<int>(TouchEventRing::kSlots) + 4; ++id) ring.push(withId(id));
    ring.clear();
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ring.producerIndex(), 0);
    EXPECT_EQ(ring.droppedCount(), 0u);
    TouchEvent e;
    EXPECT_FALSE(ring.pop(e));
}

// One writer and one reader at full speed. Every event that was accepted
// arrives exactly once, in order, with all its fields; accepted plus dropped
// is what was written; the reader sleeps whenever it catches up and is
// woken by the writer. Run under ThreadSanitizer (VEXITRA_TSAN) this also
// checks the ordering of slot contents against the indices.
TEST(TouchEventRing, SingleWriterSingleReaderStress) {
    TouchEventRing ring;
    constexpr int kEvents = 200000;
    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        for (int id = 1; id <= kEvents; ++id) {
            TouchEvent e = withId(id);
            e.x = static_cast<float>(id);
            e.beginFrame = id;
            ring.push(e);
        }
        writerDone.store(true, std::memory_order_release);
        ring.wake();
    });

    std::uint64_t received = 0;
    int last = 0;
    bool consistent = true;
    TouchEvent e;
    for (;;) {
        const bool done = writerDone.load(std::memory_order_acquire);
        while (!ring.empty()) {
            if (!ring.pop(e)) continue;
            ++received;
            if (e.touchId <= last || e.x != static_cast<float>(e.touchId) ||
                e.beginFrame != e.touchId)
                consistent = false;
            last = e.touchId;
        }
        if (done) break;
        // The reader as the main loop runs it: asleep whenever it has caught up.
        ring.waitForEvent();
    }
    writer.join();
    EXPECT_TRUE(consistent);
    EXPECT_EQ(received + ring.droppedCount(), static_cast<std::uint64_t>(kEvents));
    EXPECT_GT(received, 0u);
}

// The reader sleeps instead of polling. A writer that publishes one event
// at a time, with pauses that let the reader fall asleep in between, wakes it
// for every event; none is stranded in the ring while the reader sleeps.
TEST(TouchEventRing, SleepingReaderIsWokenForEveryEvent) {
    TouchEventRing ring;
    constexpr int kEvents = 300;
    std::vector<int> got;
    std::thread reader([&] {
        TouchEvent e;
        while (got.size() < static_cast<std::size_t>(kEvents)) {
            if (ring.pop(e))
                got.push_back(e.touchId);
            else
                ring.waitForEvent();
        }
    });
    for (int id = 1; id <= kEvents; ++id) {
        ring.push(withId(id));
        // Every few events, long enough for the reader to drain and sleep.
        if (id % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    reader.join();  // hangs (and the test times out) if a wake-up was lost
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kEvents));
    for (int i = 0; i < kEvents; ++i) EXPECT_EQ(got[i], i + 1);
}

TEST(TouchEventRing, WakeEndsAWaitOnAnEmptyRingEvenWhenItComesFirst) {
    TouchEventRing ring;
    ring.wake();
    ring.waitForEvent();  // returns at once: the wake was pending
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        ring.waitForEvent();
        returned.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    ring.wake();
    reader.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(ring.empty());
}

// The main loop sleeps towards its next keep-alive: a timed wait ends when
// the time is up with nothing queued, and at once when an event comes first,
// however long the limit.
TEST(TouchEventRing, TimedWaitEndsAtItsLimitOrWithTheFirstEvent) {
    TouchEventRing ring;
    const auto start = std::chrono::steady_clock::now();
    ring.waitForEvent(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    EXPECT_TRUE(ring.empty());

    std::atomic<bool> returned{false};
    std::thread reader([&] {
        ring.waitForEvent(60 * 60 * 1000);
        returned.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    ring.push(withId(1));
    reader.join();  // hangs for an hour (the test times out) if the push did not wake it
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(ring.empty());
}

}  // namespace
