// The device-change notice held back from a running handler.

#include "devicelib/DeviceChangeGate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

struct Recorder {
    std::vector<std::uintptr_t> handled;
    int running = 0;     // handle calls under way
    bool nested = false;  // one began inside another
    std::function<void(std::uintptr_t)> inside;  // what a handling does meanwhile
    vexitra::DeviceChangeGate gate{[this](std::uintptr_t count) {
        nested = nested || running > 0;
        ++running;
        handled.push_back(count);
        if (inside) inside(count);
        --running;
    }};
};

TEST(DeviceChangeGate, ANoticeOutsideAHandlerIsHandledAtOnce) {
    Recorder r;
    r.gate.notice(2);
    r.gate.notice(0);
    EXPECT_EQ(r.handled, (std::vector<std::uintptr_t>{2, 0}));
}

TEST(DeviceChangeGate, NoticesDuringHandlersWaitForTheOutermostAndOnlyTheNewestCounts) {
    struct Case {
        const char* name;
        int depth;                            // nested handlers
        std::vector<std::uintptr_t> notices;  // arriving in the innermost
    };
    for (const Case& c : {Case{"one handler, one notice", 1, {3}},
                          Case{"one handler, three notices", 1, {3, 1, 4}},
                          Case{"three nested handlers", 3, {2, 0}},
                          Case{"a notice with no device left", 2, {0}}}) {
        Recorder r;
        std::function<void(int)> run = [&](int level) {
            const vexitra::DeviceChangeGate::Handler running(r.gate);
            if (level < c.depth) {
                run(level + 1);
                EXPECT_TRUE(r.handled.empty()) << c.name << ": handled inside level " << level;
            } else {
                for (std::uintptr_t n : c.notices) r.gate.notice(n);
                EXPECT_TRUE(r.handled.empty()) << c.name;
            }
        };
        run(1);
        EXPECT_EQ(r.handled, std::vector<std::uintptr_t>{c.notices.back()}) << c.name;
        // Nothing stays kept: the next handler ends without handling anything.
        { const vexitra::DeviceChangeGate::Handler again(r.gate); }
        EXPECT_EQ(r.handled.size(), 1u) << c.name;
    }
}

// Handling a notice may pause again (the list's rebuild selects a frame),
// and a notice arriving then must not rebuild the list inside the rebuild.
TEST(DeviceChangeGate, ANoticeArrivingWhileOneIsHandledComesAfterIt) {
    Recorder r;
    r.inside = [&](std::uintptr_t count) {
        if (count == 1) r.gate.notice(2);
        if (count == 2) {
            // A handler run from within the handling is not the outermost.
            const vexitra::DeviceChangeGate::Handler inner(r.gate);
            r.gate.notice(3);
        }
    };
    r.gate.notice(1);
    EXPECT_EQ(r.handled, (std::vector<std::uintptr_t>{1, 2, 3}));
    EXPECT_FALSE(r.nested);

    Recorder kept;
    kept.inside = [&](std::uintptr_t count) {
        if (count == 5) kept.gate.notice(6);
    };
    {
        const vexitra::DeviceChangeGate::Handler running(kept.gate);
        kept.gate.notice(5);
    }
    EXPECT_EQ(kept.handled, (std::vector<std::uintptr_t>{5, 6}));
    EXPECT_FALSE(kept.nested);
}

TEST(DeviceChangeGate, AHandlerLeftByAnExceptionKeepsTheNoticeForLater) {
    Recorder r;
    try {
        const vexitra::DeviceChangeGate::Handler running(r.gate);
        r.gate.notice(4);
        throw std::runtime_error("handler failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(r.handled.empty());
    { const vexitra::DeviceChangeGate::Handler next(r.gate); }
    EXPECT_EQ(r.handled, std::vector<std::uintptr_t>{4});
}

}  // namespace
