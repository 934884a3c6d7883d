#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <unistd.h>

#include "platform/RunningMarker.h"

namespace {

// A name of this test process's own, so that parallel runs never meet.
std::string markName() { return "Global\\VexitraMarkerTest" + std::to_string(getpid()); }

TEST(RunningMarker, HeldWhileAnyCopyRunsAndGoneWithTheLast) {
    const std::string name = markName();
    EXPECT_FALSE(platform::RunningMarker::isHeld(name));
    auto first = std::make_unique<platform::RunningMarker>(name);
    ASSERT_TRUE(first->held());
    EXPECT_TRUE(platform::RunningMarker::isHeld(name));
    // A second copy is not turned away and keeps the mark after the first ends.
    auto second = std::make_unique<platform::RunningMarker>(name);
    EXPECT_TRUE(second->held());
    first.reset();
    EXPECT_TRUE(platform::RunningMarker::isHeld(name));
    second.reset();
    EXPECT_FALSE(platform::RunningMarker::isHeld(name));
}

TEST(RunningMarker, OtherNamesAreNotHeld) {
    platform::RunningMarker mark(markName());
    EXPECT_FALSE(platform::RunningMarker::isHeld(markName() + "Other"));
}

}  // namespace
