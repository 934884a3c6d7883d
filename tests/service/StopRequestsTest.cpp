// How the service hears that it is to end: on this system SIGINT and SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/StopRequests.h"

namespace {

struct Heard {
    std::mutex lock;
    std::condition_variable changed;
    std::string what;
};

TEST(StopRequestsTest, EachSignalReachesTheHandlerOnAThreadOfItsOwn) {
    for (int number : {SIGTERM, SIGINT}) {
        Heard heard;
        auto requests = platform::StopRequests::install([&](const char* what) {
            std::lock_guard<std::mutex> guard(heard.lock);
            heard.what = what;
            heard.changed.notify_all();
        });
        ASSERT_NE(requests, nullptr);
        raise(number);
        std::unique_lock<std::mutex> guard(heard.lock);
        heard.changed.wait(guard, [&] { return !heard.what.empty(); });
        EXPECT_EQ(heard.what, number == SIGTERM ? "SIGTERM" : "SIGINT");
        guard.unlock();
        requests->finished();
    }
}

// An operator who asks again while the goodbye takes long gets the
// system's way at once.
TEST(StopRequestsDeathTest, ASecondSignalEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto requests = platform::StopRequests::install([](const char*) {});
            raise(SIGTERM);
            raise(SIGTERM);
            std::exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
