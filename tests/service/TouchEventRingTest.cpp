#include <gtest/gtest.h>

#include <thread>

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

TEST(TouchEventRing, WrapsAroundTheSixteenSlots) {
    TouchEventRing ring;
    std::vector<int> got;
    for (int id = 1; id <= 100; ++id) {
        ASSERT_TRUE(ring.push(withId(id)));
        if (id % 7 == 0) {
            auto part = drain(ring);
            got.insert(got.end(), part.begin(), part.end());
        }
    }
    auto rest = drain(ring);
    got.insert(got.end(), rest.begin(), rest.end());
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i + 1);
}

// With the reader stalled, the ring keeps the first fifteen events and drops
// (and counts) what comes after, instead of lapping and losing them all.
TEST(TouchEventRing, OverrunKeepsThePendingEventsAndCountsTheDrops) {
    TouchEventRing ring;
    int accepted = 0;
    for (int id = 1; id <= 17; ++id) accepted += ring.push(withId(id)) ? 1 : 0;
    EXPECT_EQ(accepted, TouchEventRing::kCapacity);
    EXPECT_EQ(ring.droppedCount(), 2u);
    EXPECT_FALSE(ring.empty());

    std::vector<int> expected;
    for (int id = 1; id <= 15; ++id) expected.push_back(id);
    EXPECT_EQ(drain(ring), expected);

    // Room again once the reader has caught up.
    EXPECT_TRUE(ring.push(withId(18)));
    EXPECT_EQ(drain(ring), std::vector<int>{18});
    EXPECT_EQ(ring.droppedCount(), 2u);
}

TEST(TouchEventRing, ClearEmptiesEverything) {
    TouchEventRing ring;
    for (int id = 1; id <= 20; ++id) ring.push(withId(id));
    ring.clear();
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ring.producerIndex(), 0);
    EXPECT_EQ(ring.droppedCount(), 0u);
    TouchEvent e;
    EXPECT_FALSE(ring.pop(e));
}

// One writer and one reader at full speed. Every event that was accepted
// arrives exactly once, in order, with all its fields; accepted plus dropped
// is what was written. Run under ThreadSanitizer (VEXITRA_TSAN) this also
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
    }
    writer.join();
    EXPECT_TRUE(consistent);
    EXPECT_EQ(received + ring.droppedCount(), static_cast<std::uint64_t>(kEvents));
    EXPECT_GT(received, 0u);
}

}  // namespace
