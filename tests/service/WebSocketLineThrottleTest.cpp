/*
 * Drives a line throttle with made-up times and collects what it logs, so the result depends on no
 * clock. Lines go in through say, which prints or counts them by kind, and flush reports a count
 * once it is due.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/websocket/LineThrottle.h"

namespace ws = vexitra::websocket;

namespace {

TEST(WebSocketLineThrottle, EachKindOnceAnIntervalTheRestCounted) {
    std::vector<std::string> lines;
    const ws::LineThrottle::Log log = [&](const std::string& line) { lines.push_back(line); };
    ws::LineThrottle throttle(1000);
    EXPECT_EQ(throttle.nextDueMs(), UINT64_MAX);
    // Only i = 0 prints; the other 49, at 5001 to 5049, fall inside the interval of 1000 opened at
    // 5000.
    for (int i = 0; i < 50; ++i) throttle.say("port 1: refused", "refused " + std::to_string(i), 5000 + i, log);
    throttle.say("port 1: connected", "connected", 5010, log);
    EXPECT_EQ(lines, (std::vector<std::string>{"refused 0", "connected"}));
    // 5000 + 1000; the "connected" kind held nothing back, so it adds no due time.
    EXPECT_EQ(throttle.nextDueMs(), 6000u);

    throttle.flush(5999, log);
    EXPECT_EQ(lines.size(), 2u);
    throttle.flush(6000, log);
    EXPECT_EQ(lines.back(), "[WebSocket] port 1: refused: 49 more like it not shown");
    EXPECT_EQ(throttle.nextDueMs(), UINT64_MAX);

    // The count told, the next line of the kind waits a whole interval again.
    throttle.say("port 1: refused", "refused late", 6500, log);
    EXPECT_EQ(lines.size(), 3u);
    // 7000 is a full interval after the flush at 6000, so say itself tells the pending count
    // before its own line.
    throttle.say("port 1: refused", "refused later", 7000, log);
    EXPECT_EQ(lines, (std::vector<std::string>{"refused 0", "connected",
                                               "[WebSocket] port 1: refused: 49 more like it not shown",
                                               "[WebSocket] port 1: refused: 1 more like it not shown",
                                               "refused later"}));
}

}  // namespace
