// When the service reads the frames again (every two seconds, and after
// device notices, whose bursts are coalesced), on a thread of its own, and
// the notices arriving through the notice window the library posts to.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ServiceTestSupport.h"
#include "devicelib/DeviceLibrary.h"
#include "devicelib/MessageIds.h"
#include "platform/WindowMessages.h"
#include "service/TouchService.h"
#include "service/devices/DeviceFollower.h"
#include "service/devices/DeviceWatcher.h"
#include "service/devices/RereadSchedule.h"

using servicetest::fakeLibrary;
using servicetest::tuioFrame;
using vexitra::DeviceSnapshot;
using vexitra::RereadSchedule;

namespace {

using namespace std::chrono_literals;

template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(RereadScheduleTest, PeriodicAndNoticeReadings) {
    // Times in ms from a start at 1000; period 2000, settle 100, at most 1000 late.
    struct Step {
        const char* what;
        char kind;  // 'n' notice, 'r' reading starts, '?' only look
        std::uint64_t at;
        std::uint64_t nextDue;
    };
    const Step steps[] = {
        {"started: the first periodic reading", '?', 1000, 3000},
        {"periodic reading", 'r', 3000, 5000},
        {"a notice waits for the burst to settle", 'n', 3500, 3600},
        {"each further notice puts it off", 'n', 3550, 3650},
        {"reading after the burst", 'r', 3650, 5650},
        {"periodic reading", 'r', 5650, 7650},
        // A storm of notices, several a second.
        {"storm begins", 'n', 6000, 6100},
        {"storm goes on", 'n', 6500, 6600},
        {"never later than a second after its first notice", 'n', 6950, 7000},
        {"still storming at the limit", 'n', 6990, 7000},
        {"the one reading of the storm's first second", 'r', 7000, 9000},
        {"the storm's rest starts a new burst", 'n', 7010, 7110},
        {"its reading", 'r', 7110, 9110},
        {"a notice just before a periodic reading does not put it off", 'n', 9050, 9110},
    };
    RereadSchedule schedule(RereadSchedule::Timing{2000, 100, 1000}, 1000);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.kind == 'n') schedule.noticeArrived(step.at);
        if (step.kind == 'r') {
            EXPECT_TRUE(schedule.due(step.at));
            schedule.readingStarts(step.at);
        }
        EXPECT_EQ(schedule.nextDueMs(), step.nextDue);
    }
}

using vexitra::DeviceWatcher;

// Only the device count message starts a reading; the scope's dumps, the
// controller's parameter blocks and the upgrader's steps come by the
// hundred and change nothing the service serves.
TEST(DeviceNoticeTest, OnlyTheDeviceCountMessageIsANotice) {
    const struct {
        unsigned message;
        bool notice;
    } cases[] = {{vexitra::kMsgTouchParam, false}, {vexitra::kMsgUsbConnect, true},
                 {vexitra::kMsgDump, false},       {vexitra::kMsgUnused505, false},
                 {vexitra::kMsgFirmwareAck, false}, {0x503 + 0x10000, false},
                 {0, false}};
    for (const auto& c : cases) EXPECT_EQ(vexitra::isDeviceNotice(c.message), c.notice) << std::hex << c.message;
}

class DeviceWatcherTest : public ::testing::Test {
protected:
    std::atomic<int> reads{0};
    std::mutex lock;
    std::vector<DeviceSnapshot> handed;
    DeviceSnapshot current;  // what the next reading returns (under lock)

    std::unique_ptr<vexitra::DeviceWatcher> watcher(RereadSchedule::Timing timing,
                                                    DeviceWatcher::MillisecondClock clockMs = {}) {
        return std::make_unique<vexitra::DeviceWatcher>(
            [this] {
                ++reads;
                std::lock_guard<std::mutex> hold(lock);
                return current;
            },
            [this](DeviceSnapshot s) {
                std::lock_guard<std::mutex> hold(lock);
                handed.push_back(std::move(s));
            },
            DeviceSnapshot{}, timing, std::move(clockMs));
    }
    std::size_t handedCount() {
        std::lock_guard<std::mutex> hold(lock);
        return handed.size();
    }
};

TEST_F(DeviceWatcherTest, AStormOfNoticesCostsOneReading) {
    // The watcher's clock stands still during the storm, however slowly
    // the notices come on a loaded machine.
    std::atomic<std::uint64_t> nowMs{0};
    auto w = watcher(RereadSchedule::Timing{600000, 200, 5000}, [&] { return nowMs.load(); });
    w->start();
    // A notice every 20 ms of the watcher's clock for two seconds, each
    // within the settling time of the one before.
    for (int i = 0; i < 100; ++i) {
        nowMs.store(20u * static_cast<unsigned>(i));
        w->notice();
        std::this_thread::yield();
    }
    // Then time goes on until the burst is read (long before the periodic
    // reading would be due).
    ASSERT_TRUE(waitUntil([&] {
        if (reads.load() >= 1) return true;
        nowMs.fetch_add(20);
        return false;
    }, 60000ms));
    EXPECT_LT(nowMs.load(), 600000u);
    // Stopped and joined: whatever the storm still caused has been read.
    w.reset();
    EXPECT_EQ(reads.load(), 1);
    EXPECT_EQ(handedCount(), 0u) << "nothing changed, nothing handed over";
}

TEST_F(DeviceWatcherTest, ReadsPeriodicallyAndHandsOverOnlyChanges) {
    auto w = watcher(RereadSchedule::Timing{20, 100, 1000});
    w->start();
    ASSERT_TRUE(waitUntil([&] { return reads.load() >= 3; }));
    EXPECT_EQ(handedCount(), 0u);
    {
        std::lock_guard<std::mutex> hold(lock);
        current.deviceCount = 1;
        current.endpoints.push_back({"3333", "127.0.0.1", 3333});
    }
    ASSERT_TRUE(waitUntil([&] { return handedCount() >= 1; }));
    const int seen = reads.load();
    ASSERT_TRUE(waitUntil([&] { return reads.load() >= seen + 3; }));
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], current);
}

// The whole chain natively: the library is given the notice window's handle
// on its own thread, a posted 0x503 leads to a reading, and the main loop
// applies what changed.
TEST(DeviceFollowerTest, APostedDeviceNoticeBringsTheTableUpToDate) {
    fakeLibrary() = {};
    static std::atomic<void*> registered{nullptr};
    registered = nullptr;
    vexitra::EntryPoints table = servicetest::fakeEntryPoints();
    table.registerVexitraUSBEvent = [](void* window) {
        registered = window;
        return 1;
    };
    vexitra::DeviceLibrary library(table);
    vexitra::TouchService service(library, [](const std::string& host, int port) {
        return servicetest::capturingPublisher(std::make_shared<servicetest::Capture>(), 6000000,
                                               host, port);
    });
    testing::internal::CaptureStdout();
    service.enumerateEndpoints();
    service.startPublishers();
    {
        // Periodic readings far off: only the notice can bring the change.
        vexitra::DeviceFollower follower(library, service, RereadSchedule::Timing{600000, 10, 100});
        ASSERT_TRUE(waitUntil([] { return registered.load() != nullptr; }));
        EXPECT_TRUE(follower.hearsNotices());
        fakeLibrary().frames = {tuioFrame(1, 4444, "127.0.0.1")};
        // The one thread that may write the frames now is the watcher's.
        ASSERT_TRUE(platform::postWindowMessage(registered.load(), vexitra::kMsgDump, 0));
        ASSERT_TRUE(platform::postWindowMessage(registered.load(), vexitra::kMsgUsbConnect, 1));
        ASSERT_TRUE(waitUntil([&] { return service.applyOfferedDevices(); }));
        service.attachStartedEndpoints(true);
    }
    EXPECT_EQ(registered.load(), nullptr) << "the library forgets the window before it goes";
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Service] link_Device_count = 0 \n"
              "[Service] link_Device_count = 1 \n"
              "tuio_server start 127.0.0.1 4444\n");
    ASSERT_EQ(service.endpoints()->size(), 1u);
}

}  // namespace
