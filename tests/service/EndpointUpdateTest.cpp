// The endpoint table following the frames while the service runs: kept,
// added, removed and readdressed endpoints, what their clients receive, the
// console lines, and events queued for an endpoint that goes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "devicelib/DeviceLibrary.h"
#include "service/DeviceSnapshot.h"
#include "service/TouchService.h"

using servicetest::Capture;
using servicetest::describeAll;
using servicetest::fakeLibrary;
using servicetest::FakeFrame;
using servicetest::tuioFrame;
using vexitra::TouchEvent;

namespace {

class EndpointUpdateTest : public ::testing::Test, public servicetest::ServiceHarness {
protected:
    void SetUp() override { fakeLibrary() = {}; }
};

const std::string kCreated[] = {"/tuio/2Dcur alive | /tuio/2Dcur fseq -1",
                                "/tuio/2Dobj alive | /tuio/2Dobj fseq -1"};
const std::string kEmptyIdle[] = {"/tuio/2Dcur alive | /tuio/2Dcur fseq -1",
                                  "/tuio/2Dobj alive | /tuio/2Dobj fseq -1"};

TEST_F(EndpointUpdateTest, UnchangedFramesChangeNothing) {
    start({tuioFrame(1, 3333, "10.0.0.1")});
    deliver(TouchEvent{3333, 1, 2, 0.5f, 0.5f, 1, 1});
    const vexitra::TuioEndpoint* before = endpoint("3333");
    EXPECT_EQ(change({tuioFrame(1, 3333, "10.0.0.1")}), "");
    EXPECT_EQ(endpoint("3333"), before);
    nowMs += 10;
    deliver(TouchEvent{3333, 1, 3, 0.25f, 0.5f, 1, 1});
    // The session and the frame numbers go on as if nothing had happened.
    const auto sent = sentTo("10.0.0.1 3333");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].rfind("/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.25 0.5 ", 0), 0u) << sent[1];
    EXPECT_NE(sent[1].find("fseq 1"), std::string::npos) << sent[1];
}

TEST_F(EndpointUpdateTest, KeepAddRemoveAndReaddress) {
    struct Step {
        const char* what;
        std::vector<FakeFrame> frames;
        std::string console;
        std::map<std::string, std::vector<std::string>> sent;  // by "host port"
        std::vector<std::string> keys;                         // the table afterwards
    };
    const std::vector<std::string> created(std::begin(kCreated), std::end(kCreated));
    const std::vector<std::string> farewell(std::begin(kEmptyIdle), std::end(kEmptyIdle));
    const std::vector<Step> steps = {
        {"a second frame arrives on a port of its own",
         {tuioFrame(1, 3333, "10.0.0.1"), tuioFrame(1, 4444, "10.0.0.2")},
         "[Service] link_Device_count = 2 \ntuio_server start 10.0.0.2 4444\n",
         {{"10.0.0.2 4444", created}},
         {"3333", "4444"}},
        {"a third frame joins port 3333: the lower index keeps naming it",
         {tuioFrame(1, 3333, "10.0.0.1"), tuioFrame(1, 4444, "10.0.0.2"), tuioFrame(1, 3333, "10.0.0.3")},
         "[Service] link_Device_count = 3 \n",
         {},
         {"3333", "4444"}},
        {"the first frame leaves: port 3333 is named by another address now",
         {tuioFrame(1, 4444, "10.0.0.2"), tuioFrame(1, 3333, "10.0.0.3")},
         "[Service] link_Device_count = 2 \ntuio_server start 10.0.0.3 3333\n",
         {{"10.0.0.1 3333", farewell}, {"10.0.0.3 3333", created}},
         {"3333", "4444"}},
        {"a frame with TUIO off takes the lowest index; it claims nothing",
         {tuioFrame(0, 4444, "10.0.0.9"), tuioFrame(1, 4444, "10.0.0.2"), tuioFrame(1, 3333, "10.0.0.3")},
         "[Service] link_Device_count = 3 \n",
         {},
         {"3333", "4444"}},
        {"it turns TUIO on: its address names port 4444",
         {tuioFrame(1, 4444, "10.0.0.9"), tuioFrame(1, 4444, "10.0.0.2"), tuioFrame(1, 3333, "10.0.0.3")},
         "tuio_server start 10.0.0.9 4444\n",
         {{"10.0.0.2 4444", farewell}, {"10.0.0.9 4444", created}},
         {"3333", "4444"}},
        {"port 3333's frame moves to 5555",
         {tuioFrame(1, 4444, "10.0.0.9"), tuioFrame(1, 4444, "10.0.0.2"), tuioFrame(1, 5555, "10.0.0.3")},
         "tuio_server start 10.0.0.3 5555\n",
         {{"10.0.0.3 3333", farewell}, {"10.0.0.3 5555", created}},
         {"4444", "5555"}},
        {"every frame leaves",
         {},
         "[Service] link_Device_count = 0 \n",
         {{"10.0.0.9 4444", farewell}, {"10.0.0.3 5555", farewell}},
         {}},
    };
    EXPECT_EQ(start({tuioFrame(1, 3333, "10.0.0.1")}),
              "[Service] link_Device_count = 1 \ntuio_server start 10.0.0.1 3333\n");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clearReceived();
        EXPECT_EQ(change(step.frames), step.console);
        for (const auto& entry : received) {
            auto want = step.sent.find(entry.first);
            EXPECT_EQ(describeAll(entry.second->datagrams),
                      want == step.sent.end() ? std::vector<std::string>{} : want->second)
                << entry.first;
        }
        std::vector<std::string> keys;
        for (const auto& entry : *service.endpoints()) keys.push_back(entry.first);
        EXPECT_EQ(keys, step.keys);
        // Publishers that went are gone for good, sockets and all.
        EXPECT_EQ(live->count, static_cast<int>(step.keys.size()));
    }
}

// Cursors still down on an endpoint that goes are lifted at every client:
// the last frame lists nothing alive.
TEST_F(EndpointUpdateTest, RemovedEndpointLiftsItsCursorsInAFrameOfItsOwn) {
    start({tuioFrame(1, 3333, "10.0.0.1")});
    deliver(TouchEvent{3333, 1, 2, 0.5f, 0.5f, 1, 0});
    deliver(TouchEvent{3333, 2, 2, 0.25f, 0.5f, 0, 1});
    clearReceived();
    nowMs += 10;
    EXPECT_EQ(change({}), "[Service] link_Device_count = 0 \n");
    EXPECT_EQ(sentTo("10.0.0.1 3333"),
              std::vector<std::string>{"/tuio/2Dcur alive | /tuio/2Dcur fseq 1"});
    // Its key is unknown now: later events for it are dropped.
    service.onTuioTouch(TouchEvent{3333, 1, 3, 0.5f, 0.5f, 1, 1});
    EXPECT_TRUE(service.ring().empty());
}

// Touches of a frame that were queued before it left go to its own
// destination, then its clients hear that nothing is alive; the frame that
// takes its port over never receives them.
TEST_F(EndpointUpdateTest, EventsQueuedBeforeAReaddressDrainToTheOldDestination) {
    start({tuioFrame(1, 3333, "10.0.0.1")});
    deliver(TouchEvent{3333, 1, 2, 0.5f, 0.5f, 1, 1});
    nowMs += 10;
    service.onTuioTouch(TouchEvent{3333, 1, 3, 0.75f, 0.5f, 1, 1});
    nowMs += 10;
    EXPECT_EQ(change({tuioFrame(1, 3333, "10.0.0.2")}), "tuio_server start 10.0.0.2 3333\n");
    EXPECT_TRUE(service.ring().empty());
    const auto old = sentTo("10.0.0.1 3333");
    ASSERT_EQ(old.size(), 3u);
    EXPECT_EQ(old[0], "/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.5 0.5 0 0 0 | /tuio/2Dcur fseq 0");
    EXPECT_EQ(old[1].rfind("/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.75 0.5", 0), 0u) << old[1];
    EXPECT_EQ(old[2], "/tuio/2Dcur alive | /tuio/2Dcur fseq 2");
    EXPECT_EQ(sentTo("10.0.0.2 3333"), std::vector<std::string>(std::begin(kCreated), std::end(kCreated)));

    deliver(TouchEvent{3333, 1, 2, 0.5f, 0.5f, 1, 1});
    EXPECT_EQ(sentTo("10.0.0.2 3333").back(),
              "/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.5 0.5 0 0 0 | /tuio/2Dcur fseq 0");
}

TEST_F(EndpointUpdateTest, EndpointsBeforeAnUpdateLeaveTheTableOnlyWhenTheyGo) {
    start({tuioFrame(1, 3333, "10.0.0.1"), tuioFrame(1, 4444, "10.0.0.2")});
    const vexitra::TuioEndpoint* kept = endpoint("4444");
    change({tuioFrame(1, 4444, "10.0.0.2"), tuioFrame(1, 5555, "10.0.0.3")});
    EXPECT_EQ(endpoint("4444"), kept);
    EXPECT_EQ(endpoint("3333"), nullptr);
    ASSERT_NE(endpoint("5555"), nullptr);
    EXPECT_NE(endpoint("5555")->publisher(), nullptr);
}

// The main loop takes the newest offer; an offer replaced before it was
// taken is never applied.
TEST_F(EndpointUpdateTest, OffersAreTakenByTheMainLoopNewestFirst) {
    start({tuioFrame(1, 3333, "10.0.0.1")});
    EXPECT_FALSE(service.applyOfferedDevices());
    fakeLibrary().frames = {tuioFrame(1, 4444, "10.0.0.2")};
    service.offerDevices(vexitra::readDeviceSnapshot(library));
    fakeLibrary().frames = {tuioFrame(1, 3333, "10.0.0.1"), tuioFrame(1, 5555, "10.0.0.3")};
    service.offerDevices(vexitra::readDeviceSnapshot(library));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(service.applyOfferedDevices());
    EXPECT_FALSE(service.applyOfferedDevices());
    service.attachStartedEndpoints(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Service] link_Device_count = 2 \ntuio_server start 10.0.0.3 5555\n");
    EXPECT_EQ(received.count("10.0.0.2 4444"), 0u);
}

TEST_F(EndpointUpdateTest, ReadingStopsAtWhatALibraryCanDescribe) {
    struct Case {
        int reported;
        std::size_t calls;
        std::size_t endpoints;
    };
    const Case cases[] = {
        {5, 5, 1},  // two frames described, three more claimed: read as TUIO off
        {2000000000, static_cast<std::size_t>(vexitra::kMaxFramesRead), 1},
        {-3, 0, 0},
    };
    for (const Case& c : cases) {
        fakeLibrary() = {};
        fakeLibrary().frames = {tuioFrame(1, 3333, "10.0.0.1"), tuioFrame(1, 3333, "10.0.0.2")};
        fakeLibrary().reportedCount = c.reported;
        const vexitra::DeviceSnapshot snapshot = vexitra::readDeviceSnapshot(library);
        EXPECT_EQ(snapshot.deviceCount, c.reported);
        EXPECT_EQ(fakeLibrary().hostConfigCalls.size(), c.calls) << c.reported;
        EXPECT_EQ(snapshot.endpoints.size(), c.endpoints) << c.reported;
    }
}

// A library whose record changes on every reading makes a new publisher
// each time, but never more than one per port at once.
TEST_F(EndpointUpdateTest, AnAddressThatChangesOnEveryReadingLeavesOnePublisher) {
    start({tuioFrame(1, 3333, "10.0.0.1")});
    for (int i = 0; i < 50; ++i) change({tuioFrame(1, 3333, i % 2 ? "10.0.0.1" : "10.0.0.2")});
    EXPECT_EQ(live->count, 1);
    EXPECT_EQ(service.endpoints()->size(), 1u);
}

// Callbacks on library threads go on while the main thread replaces the
// table again and again (run under ThreadSanitizer too): no event reaches a
// destination of another port, and every table replaced is freed.
TEST_F(EndpointUpdateTest, UpdatesRacingCallbacksRouteEveryEventByItsOwnPort) {
    start({tuioFrame(1, 3333, "10.0.0.1"), tuioFrame(1, 4444, "10.0.0.2")});
    const std::vector<std::vector<FakeFrame>> setups = {
        {tuioFrame(1, 4444, "10.0.0.2"), tuioFrame(1, 5555, "10.0.0.3")},
        {tuioFrame(1, 3333, "10.0.0.4"), tuioFrame(1, 5555, "10.0.0.3")},
        {tuioFrame(1, 3333, "10.0.0.1"), tuioFrame(1, 4444, "10.0.0.2")},
        {},
    };
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t)
        writers.emplace_back([&, t] {
            const int keys[] = {3333, 4444, 5555};
            for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                const int key = keys[(i + t) % 3];
                // The position tells the port it was meant for.
                service.onTuioTouch(TouchEvent{key, 1 + t, 3, key / 10000.0f, 0.5f, 1, 1});
            }
        });
    while (service.ring().empty()) std::this_thread::yield();
    testing::internal::CaptureStdout();
    for (int round = 0; round < 400; ++round) {
        nowMs += 1;
        std::this_thread::yield();
        fakeLibrary().frames = setups[round % setups.size()];
        service.updateEndpoints(vexitra::readDeviceSnapshot(library));
        // As the main loop does: what is made by now serves from now on.
        service.attachStartedEndpoints(false);
        for (int i = 0; i < 50; ++i) service.pollOnce();
    }
    stop = true;
    for (auto& w : writers) w.join();
    service.attachStartedEndpoints(true);
    while (service.pollOnce()) {
    }
    testing::internal::GetCapturedStdout();

    int sets = 0;
    for (const auto& entry : received) {
        const int port = std::atoi(entry.first.substr(entry.first.find(' ') + 1).c_str());
        for (const std::string& bundle : describeAll(entry.second->datagrams)) {
            std::istringstream words(bundle);
            for (std::string word; words >> word;) {
                if (word != "set") continue;
                std::string session, x;
                words >> session >> x;
                ++sets;
                EXPECT_FLOAT_EQ(std::stof(x), port / 10000.0f) << entry.first << ": " << bundle;
            }
        }
    }
    EXPECT_GT(sets, 0);
    EXPECT_EQ(live->count, static_cast<int>(service.endpoints()->size()));
}

}  // namespace

namespace {

// A name server that answers only when the test lets it.
struct SlowResolver {
    std::mutex lock;
    std::condition_variable changed;
    bool answer = false;
    bool asked = false;
    std::thread::id askedOn;
};

}  // namespace

// A reading that brings an endpoint whose address has to be looked up: the
// main loop goes on with the other ports while the name resolves, and the
// new endpoint serves once its publisher is made.
TEST(EndpointStartTest, ANewEndpointIsMadeOffTheMainLoopWhileTheOthersGoOn) {
    fakeLibrary() = {};
    vexitra::DeviceLibrary library{servicetest::fakeEntryPoints()};
    SlowResolver resolver;
    std::atomic<std::uint64_t> clockMs{50000};
    std::map<std::string, std::shared_ptr<Capture>> received;
    std::mutex receivedLock;
    vexitra::TouchService service(
        library,
        [&](const std::string& host, int port) {
            if (host == "slow.example") {
                std::unique_lock<std::mutex> guard(resolver.lock);
                resolver.asked = true;
                resolver.askedOn = std::this_thread::get_id();
                resolver.changed.notify_all();
                // Bounded, so that a lookup on the main loop fails the test
                // rather than hanging it.
                resolver.changed.wait_for(guard, std::chrono::seconds(10), [&] { return resolver.answer; });
            }
            std::shared_ptr<Capture> capture = std::make_shared<Capture>();
            {
                std::lock_guard<std::mutex> guard(receivedLock);
                received[host] = capture;
            }
            return servicetest::capturingPublisher(capture, 6000000, host, port);
        },
        [] { return TUIO::TouchTime::fromMilliseconds(6010); }, [&] { return clockMs.load(); });
    fakeLibrary().frames = {tuioFrame(1, 3333, "10.0.0.1")};
    testing::internal::CaptureStdout();
    service.enumerateEndpoints();
    service.startPublishers();

    fakeLibrary().frames = {tuioFrame(1, 3333, "10.0.0.1"), tuioFrame(1, 4444, "slow.example")};
    service.updateEndpoints(vexitra::readDeviceSnapshot(library));
    {
        std::unique_lock<std::mutex> guard(resolver.lock);
        resolver.changed.wait(guard, [&] { return resolver.asked; });
    }
    EXPECT_NE(resolver.askedOn, std::this_thread::get_id());
    // The lookup hangs; port 3333's touches still go out, 4444's are dropped.
    service.onTuioTouch(TouchEvent{3333, 1, 2, 0.5f, 0.5f, 1, 1});
    service.onTuioTouch(TouchEvent{4444, 1, 2, 0.5f, 0.5f, 1, 1});
    while (service.pollOnce()) {
    }
    service.attachStartedEndpoints(false);
    ASSERT_NE(service.endpoints()->find("4444"), service.endpoints()->end());
    EXPECT_EQ(service.endpoints()->at("4444")->publisher(), nullptr);
    {
        std::lock_guard<std::mutex> guard(receivedLock);
        EXPECT_EQ(describeAll(received["10.0.0.1"]->datagrams).back(),
                  "/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.5 0.5 0 0 0 | /tuio/2Dcur fseq 0");
    }
    // The keep-alive pass passes over the endpoint without a publisher and
    // serves the others; its deadline is theirs.
    clockMs += vexitra::TouchService::kIdleKeepAliveMs;
    EXPECT_EQ(service.sendDueIdleKeepAlives(), vexitra::TouchService::kIdleKeepAliveMs);
    {
        std::lock_guard<std::mutex> guard(receivedLock);
        const auto sent = describeAll(received["10.0.0.1"]->datagrams);
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[sent.size() - 2], "/tuio/2Dcur alive 1 | /tuio/2Dcur fseq -1");
    }

    {
        std::lock_guard<std::mutex> guard(resolver.lock);
        resolver.answer = true;
    }
    resolver.changed.notify_all();
    service.attachStartedEndpoints(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Service] link_Device_count = 1 \ntuio_server start 10.0.0.1 3333\n"
              "[Service] link_Device_count = 2 \ntuio_server start slow.example 4444\n");
    service.onTuioTouch(TouchEvent{4444, 1, 2, 0.5f, 0.5f, 1, 1});
    while (service.pollOnce()) {
    }
    std::lock_guard<std::mutex> guard(receivedLock);
    EXPECT_EQ(describeAll(received["slow.example"]->datagrams).back(),
              "/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.5 0.5 0 0 0 | /tuio/2Dcur fseq 0");
}

// The service ended while a reading's host name still resolves: the
// endpoints that serve say goodbye at once, not once the name answers.
TEST(EndpointStartTest, TheEndIsHeardWhileANewEndpointsNameStillResolves) {
    fakeLibrary() = {};
    vexitra::DeviceLibrary library{servicetest::fakeEntryPoints()};
    SlowResolver resolver;
    auto capture = std::make_shared<Capture>();
    std::mutex captureLock;
    // The goodbye is sent on the ending thread while this one looks.
    struct LockedSink : TUIO::DatagramSink {
        LockedSink(std::shared_ptr<Capture> c, std::mutex& l) : capture(std::move(c)), lock(l) {}
        void send(const char* data, std::size_t size) override {
            std::lock_guard<std::mutex> guard(lock);
            capture->datagrams.emplace_back(data, data + size);
        }
        std::shared_ptr<Capture> capture;
        std::mutex& lock;
    };
    vexitra::TouchService service(library, [&](const std::string& host, int port) {
        if (host == "slow.example") {
            std::unique_lock<std::mutex> guard(resolver.lock);
            resolver.asked = true;
            resolver.changed.notify_all();
            resolver.changed.wait_for(guard, std::chrono::seconds(10), [&] { return resolver.answer; });
            return std::unique_ptr<TUIO::TuioPublisher>();
        }
        return std::make_unique<TUIO::TuioPublisher>(host, port, std::make_unique<LockedSink>(capture, captureLock),
                                                     TUIO::TouchTime::fromMilliseconds(6000000));
    });
    fakeLibrary().frames = {tuioFrame(1, 3333, "10.0.0.1")};
    testing::internal::CaptureStdout();
    service.enumerateEndpoints();
    service.startPublishers();
    fakeLibrary().frames = {tuioFrame(1, 3333, "10.0.0.1"), tuioFrame(1, 4444, "slow.example")};
    service.updateEndpoints(vexitra::readDeviceSnapshot(library));
    {
        std::unique_lock<std::mutex> guard(resolver.lock);
        resolver.changed.wait(guard, [&] { return resolver.asked; });
    }
    std::atomic<bool> ended{false};
    std::thread ending([&] {
        service.sayGoodbye();
        ended = true;
    });
    // The goodbye (its cursors' empty alive, then its objects') comes while
    // the name is still being looked up, after the two of its creation.
    const std::vector<std::string> goodbye = {"/tuio/2Dcur alive | /tuio/2Dcur fseq -1",
                                              "/tuio/2Dobj alive | /tuio/2Dobj fseq -1"};
    bool heard = false;
    for (int i = 0; i < 10000 && !heard; ++i) {
        {
            std::lock_guard<std::mutex> guard(captureLock);
            const auto sent = describeAll(capture->datagrams);
            heard = sent.size() == 4 && std::vector<std::string>(sent.begin() + 2, sent.end()) == goodbye;
        }
        if (!heard) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool endedEarly = ended.load();
    {
        std::lock_guard<std::mutex> guard(resolver.lock);
        resolver.answer = true;
    }
    resolver.changed.notify_all();
    ending.join();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(heard);
    // It ends once the publisher being made is, and that one is given up.
    EXPECT_FALSE(endedEarly);
    EXPECT_TRUE(service.endpoints()->empty());
}

// An endpoint given up while its name still resolves never serves; the
// one that replaces it does, and no publisher of the given-up one stays.
TEST(EndpointStartTest, AnEndpointGivenUpWhileStartingIsNeverAttached) {
    fakeLibrary() = {};
    vexitra::DeviceLibrary library{servicetest::fakeEntryPoints()};
    SlowResolver resolver;
    auto live = std::make_shared<servicetest::LiveSinks>();
    vexitra::TouchService service(library, [&](const std::string& host, int port) {
        if (host == "slow.example") {
            std::unique_lock<std::mutex> guard(resolver.lock);
            resolver.asked = true;
            resolver.changed.notify_all();
            resolver.changed.wait(guard, [&] { return resolver.answer; });
        }
        return std::make_unique<TUIO::TuioPublisher>(
            host, port, std::make_unique<servicetest::CountingSink>(std::make_shared<Capture>(), live),
            TUIO::TouchTime::fromMilliseconds(6000000));
    });
    testing::internal::CaptureStdout();
    service.enumerateEndpoints();
    service.startPublishers();
    fakeLibrary().frames = {tuioFrame(1, 3333, "slow.example")};
    service.updateEndpoints(vexitra::readDeviceSnapshot(library));
    {
        std::unique_lock<std::mutex> guard(resolver.lock);
        resolver.changed.wait(guard, [&] { return resolver.asked; });
    }
    fakeLibrary().frames = {tuioFrame(1, 3333, "10.0.0.1")};
    service.updateEndpoints(vexitra::readDeviceSnapshot(library));
    {
        std::lock_guard<std::mutex> guard(resolver.lock);
        resolver.answer = true;
    }
    resolver.changed.notify_all();
    service.attachStartedEndpoints(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Service] link_Device_count = 0 \n[Service] link_Device_count = 1 \n"
              "tuio_server start 10.0.0.1 3333\n");
    EXPECT_EQ(service.endpoints()->at("3333")->host, "10.0.0.1");
    EXPECT_NE(service.endpoints()->at("3333")->publisher(), nullptr);
    // The given-up publisher goes on the starter's thread, soon.
    while (live->count.load() != 1) std::this_thread::yield();
}
