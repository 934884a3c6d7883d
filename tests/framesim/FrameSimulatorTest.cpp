/*
 * Drives FrameSimulator through its calls and checks what it returns, sends, logs and stores. The
 * fixture parses a script and supplies delivery functions that append to delivered_ instead of
 * reaching real windows; touch and mouse callbacks write to one process-wide recorder that SetUp
 * clears. Messages and callbacks can arrive on other threads, so both stores are locked and tests
 * poll with waitUntil before they check. Simulators made in one test share a store path, which
 * lets a test play two processes or a restart. The last tests check how environment variables
 * become a setup.
 */
#include "framesim/FrameSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "devicelib/MessageIds.h"
#include "devicelib/TextConversions.h"
#include "framesim/DemoScript.h"
#include "framesim/HexText.h"

namespace framesim {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One message as it reached a delivery function. The fixture fills it by position, so the order of
// the members matters. block stays zeroed and dump stays empty unless the message came through
// send with a non-zero parameter of the matching kind.
struct Delivered {
    char path;  // 'p' posted, 's' sent, 'n' sent without waiting
    void* window;
    unsigned message;
    std::uintptr_t wparam;
    vexitra::TouchParam block;  // what a 0x502 pointed at while it was handled
    std::thread::id thread;
    std::vector<std::uint8_t> dump;  // what a 0x504 pointed at while it was handled
};

// Records what the callbacks receive; callbacks are plain C functions, so the
// recorder is process-wide.
struct CallbackRecorder {
    struct Touch {
        int port, id, type;
        float x, y;
        int begin, commit;
    };
    struct Mouse {
        int type, x, y;
    };
    std::mutex mutex;
    std::vector<Touch> touches;
    std::vector<Mouse> mice;

    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        touches.clear();
        mice.clear();
    }
    // The count may be out of date as soon as the lock is released, so it suits polling. The mutex
    // is not recursive: a test that already holds it to read the vectors must not call touchCount
    // or mouseCount.
    std::size_t touchCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return touches.size();
    }
    std::size_t mouseCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return mice.size();
    }
};
CallbackRecorder recorder;

// Runs on whatever thread the simulator replays from. The braces fill Touch by position, so its
// members must keep the order of the callback's parameters.
void onTouch(int port, int id, int type, float x, float y, int begin, int commit) {
    std::lock_guard<std::mutex> lock(recorder.mutex);
    recorder.touches.push_back({port, id, type, x, y, begin, commit});
}
void onMouse(int type, int x, int y) {
    std::lock_guard<std::mutex> lock(recorder.mutex);
    recorder.mice.push_back({type, x, y});
}

// Polls every 2 ms and gives up with false once the deadline has passed. The condition is tested
// first, so one that already holds returns at once, and one that comes true during the last sleep
// still counts. It runs on the test's thread, so it has to lock whatever other threads write.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class FrameSimulatorTest : public testing::Test {
protected:
    // The directory name carries the test's name, so tests do not see each other's store or log.
    // Removing it first matters: a store left by an interrupted run would answer getHostConfig
    // with old records.
    void SetUp() override {
        recorder.clear();
        dir_ = fs::temp_directory_path() /
               ("framesim-sim-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) +
                "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        storePath_ = (dir_ / "Vexitra.ini").string();
        logPath_ = (dir_ / "calls.log").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<FrameSimulator> make(const std::string& scriptText) {
        ParseResult parsed = parseScript(scriptText);
        // The failure text is evaluated only when the check fails, so front() is not reached on an
        // empty list.
        EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front();
        return make(std::move(parsed.script));
    }

    // The delivery functions capture this, so a simulator must not outlive the fixture. The store
    // and log paths are the same for each simulator a test makes here: a second one reads what the
    // first stored and appends to the same log.
    std::unique_ptr<FrameSimulator> make(SimScript script) {
        SimulatorSetup setup;
        setup.script = std::move(script);
        setup.storePath = storePath_;
        setup.logPath = logPath_;
        setup.delivery.post = [this](void* w, unsigned m, std::uintptr_t p) {
            record({'p', w, m, p, {}, std::this_thread::get_id(), {}});
            return true;
        };
        // For the touch block and the dump, the parameter is an address whose contents are copied
        // here, while the call is still running; the tests look at them much later. A zero
        // parameter is recorded without being followed.
        setup.delivery.send = [this](void* w, unsigned m, std::uintptr_t p) {
            Delivered d{'s', w, m, p, {}, std::this_thread::get_id(), {}};
            if (m == vexitra::kMsgTouchParam && p)
                std::memcpy(&d.block, reinterpret_cast<const void*>(p), sizeof d.block);
            if (m == vexitra::kMsgDump && p) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
                // The message carries an address and no length, so the test has to set dumpSize_
                // before the stream starts. It must not exceed the record: 17 is right for 6 X and
                // 4 Y cells behind the 7-byte header, and the initial 0 copies nothing.
                d.dump.assign(bytes, bytes + dumpSize_.load());
            }
            record(d);
            return true;
        };
        setup.delivery.sendFromWorker = nullptr;  // the library's threads use send too
        setup.delivery.notify = [this](void* w, unsigned m, std::uintptr_t p) {
            record({'n', w, m, p, {}, std::this_thread::get_id(), {}});
            return true;
        };
        setup.homeDirectory = dir_.string();
        return std::make_unique<FrameSimulator>(std::move(setup));
    }

    void record(const Delivered& d) {
        std::lock_guard<std::mutex> lock(mutex_);
        delivered_.push_back(d);
    }
    // Returns a copy, so a test can walk it while more messages arrive; two calls may therefore
    // see different lists.
    std::vector<Delivered> delivered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return delivered_;
    }

    // Reads the file from its start on each call, also while a simulator still has the log in use.
    // A file that does not exist gives an empty list.
    std::vector<std::string> logLines() const {
        std::ifstream in(logPath_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Starts from a blank record and sets just enough to tell records apart: tests recognise one
    // by its port.
    static vexitra::HostConfig hostWithPort(std::uint16_t port) {
        vexitra::HostConfig c = blankHostConfig();
        c.TuioMode = 1;
        c.TuioPort = port;
        vexitra::setFieldText(c.TuioAddress, sizeof c.TuioAddress, "10.1.1.1");
        return c;
    }

    // Filters one snapshot and keeps the order of arrival, so positions in the result can be
    // compared with the order of events.
    std::vector<Delivered> delivered(unsigned message) {
        std::vector<Delivered> all = delivered(), some;
        for (const Delivered& d : all)
            if (d.message == message) some.push_back(d);
        return some;
    }
    std::size_t countOf(unsigned message) { return delivered(message).size(); }

    int window_ = 0;  // only its address matters
    std::atomic<std::size_t> dumpSize_{0};  // bytes of a dump the recorder copies
    fs::path dir_;
    std::string storePath_;
    std::string logPath_;
    std::mutex mutex_;
    std::vector<Delivered> delivered_;
};

// Three frames are scripted and two are attached, so usb 7 has position 0 and usb 9 position 1;
// the detached 8 takes no position. Position 2 and negative ones answer 0.
TEST_F(FrameSimulatorTest, EnumeratesAttachedFramesInScriptOrder) {
    auto sim = make(
        "frame usb=7 name=\"Panel/Rev2\" ver=2.10 vid=0x1234 pid=0x0042 xcells=150 ycells=90 "
        "xmodule=16 ymodule=12 xtilt1=1 ytilt4=8\n"
        "frame usb=8 name=Hidden attached=0\n"
        "frame usb=9 name=Loader type=2 xcells=40 ycells=30\n");
    EXPECT_EQ(sim->getUSBConnectCount(), 2);

    char name[128], ver[128];
    int type = -1, usb = -1, vid = -1, pid = -1;
    ASSERT_EQ(sim->getDeviceinfo2(0, name, ver, &type, &usb, &vid, &pid), 1);
    EXPECT_STREQ(name, "Panel/Rev2");
    EXPECT_STREQ(ver, "2.10");
    EXPECT_EQ(type, 0);
    EXPECT_EQ(usb, 7);
    EXPECT_EQ(vid, 0x1234);
    EXPECT_EQ(pid, 0x42);
    ASSERT_EQ(sim->getDeviceinfo(1, name, ver, &type, &usb), 1);
    EXPECT_STREQ(name, "Loader");
    EXPECT_EQ(type, vexitra::kDeviceTypeBootLoader);
    EXPECT_EQ(usb, 9);
    EXPECT_EQ(sim->getDeviceinfo(2, name, ver, &type, &usb), 0);
    EXPECT_EQ(sim->getDeviceinfo(-1, name, ver, &type, &usb), 0);
    EXPECT_EQ(sim->getDeviceinfo(0, nullptr, nullptr, nullptr, nullptr), 1);

    vexitra::DeviceInfoST st;
    ASSERT_NE(sim->getDeviceInfoST(1, &st), 0);
    EXPECT_EQ(+st.XCellCount, 40);
    EXPECT_EQ(+st.YCellCount, 30);
    EXPECT_EQ(sim->getDeviceInfoST(2, &st), 0);

    vexitra::SysInfo info;
    // getSysInfo takes the usb number, while getDeviceInfoST above takes the position: the same
    // frame is 7 here and 0 there.
    ASSERT_NE(sim->getSysInfo(7, &info), 0);
    EXPECT_EQ(+info.X_CELL_SIZE, 150);
    EXPECT_EQ(+info.Y_CELL_SIZE, 90);
    EXPECT_EQ(+info.X_MODULE_CELL, 16);
    EXPECT_EQ(+info.Y_MODULE_CELL, 12);
    EXPECT_EQ(info.X_TILT1, 1);
    EXPECT_EQ(info.Y_TILT1, 0);
    EXPECT_EQ(info.Y_TILT4, 8);
    EXPECT_EQ(sim->getSysInfo(8, &info), 0) << "detached frame";
    EXPECT_EQ(sim->getSysInfo(0, &info), 0) << "an index is not a usbindexNo";
    EXPECT_EQ(sim->getSysInfo(7, nullptr), 0);
}

// The controller passes usbindexNo, which getDeviceinfo handed it; the
// service, which never enumerates, passes the enumeration index. Whichever
// it is, a number means one frame only: with frames numbered 1 and 2 the
// service's index 1 is the frame numbered 2, not the one numbered 1.
TEST_F(FrameSimulatorTest, GetHostConfigTakesTheNumbersTheCallerWasGiven) {
    const std::string script =
        "frame usb=1\nhost port=1001 tuio=1\n"
        "frame usb=2\nhost port=1002 tuio=1\n"
        "frame usb=5 attached=0\nhost port=1005 tuio=1\n"
        "frame usb=0\nhost port=1000 tuio=1\n";
    struct Case {
        bool enumerated;  // the caller was handed usbindexNo values first
        int device;
        int expectedPort;  // 0: nothing filled
    };
    const Case cases[] = {
        {false, 0, 1001},  // index 0
        {false, 1, 1002},  // index 1, not usb 1
        {false, 2, 1000},  // index 2: usb 5 is detached and does not count
        {false, 3, 0},
        {false, -1, 0},
        {true, 1, 1001},
        {true, 2, 1002},
        {true, 0, 1000},  // usb 0, not index 0
        {true, 5, 0},     // detached
        {true, 3, 0},     // an index, not a usbindexNo
        {true, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.enumerated ? "usbindexNo " : "index ") +
                     std::to_string(c.device));
        // A new simulator for each case, because one getDeviceinfo call changes how later numbers
        // are read: 2 is the third attached frame, usb 0 with port 1000, before the call and usb 2
        // with port 1002 after it.
        auto sim = make(script);
        if (c.enumerated) {
            char name[128], ver[128];
            int type = 0, usb = -1;
            ASSERT_EQ(sim->getDeviceinfo(1, name, ver, &type, &usb), 1);
            ASSERT_EQ(usb, 2);
        }
        vexitra::HostConfig config;
        // The pattern shows whether the call wrote anything: an untouched 16-bit port reads
        // 0xEEEE.
        std::memset(&config, 0xEE, sizeof config);
        const int filled = sim->getHostConfig(c.device, &config);
        if (c.expectedPort) {
            EXPECT_EQ(filled, 1);
            EXPECT_EQ(+config.TuioPort, c.expectedPort);
        } else {
            EXPECT_EQ(filled, 0);
            EXPECT_EQ(+config.TuioPort, 0xEEEE) << "record left alone";
        }
        EXPECT_EQ(sim->getHostConfig(0, nullptr), 0);
    }
}

// A frame's touch goes out under its own stored port, and a second frame's
// store entry is its own: the store is keyed by usbindexNo only.
TEST_F(FrameSimulatorTest, EachFramesTouchesGoOutUnderItsOwnStoredPort) {
    // The touches name a frame and no port, so the port they arrive with has to come from that
    // frame's host record.
    const std::string script =
        "frame usb=1\nframe usb=2\n"
        "touch at=0 usb=1 id=1 type=2 x=0.5 y=0.5\n"
        "touch at=0 usb=2 id=2 type=2 x=0.5 y=0.5\n";
    {
        // The first simulator plays the controller's process and is gone before the second starts,
        // so the ports can pass between them only through the store file.
        auto controller = make(script);
        char name[128], ver[128];
        int type = 0, usb = -1;
        ASSERT_EQ(controller->getDeviceinfo(0, name, ver, &type, &usb), 1);
        vexitra::HostConfig first = hostWithPort(3333), second = hostWithPort(3334);
        ASSERT_EQ(controller->setHostConfig(1, &first), 1);
        ASSERT_EQ(controller->setHostConfig(2, &second), 1);
    }
    auto service = make(script);
    vexitra::HostConfig config;
    ASSERT_EQ(service->getHostConfig(1, &config), 1);
    EXPECT_EQ(+config.TuioPort, 3334) << "index 1 is the frame numbered 2";
    service->setVexitraTuioCB(onTouch);
    ASSERT_TRUE(waitUntil([] { return recorder.touchCount() == 2; }));
    // The lock is declared after the service and so is released before the service is destroyed; a
    // callback waiting for the mutex can then finish.
    std::lock_guard<std::mutex> lock(recorder.mutex);
    for (const auto& touch : recorder.touches) {
        SCOPED_TRACE(touch.id);
        EXPECT_EQ(touch.port, touch.id == 1 ? 3333 : 3334);
    }
}

// Stored record, then the script's, then the stored default, then zeros.
TEST_F(FrameSimulatorTest, HostConfigStoreRoundTripDeleteAndDefaultAcrossReload) {
    const std::string script = "frame usb=7\nhost port=3333 tuio=1\nframe usb=8\n";
    vexitra::HostConfig stored = hostWithPort(40000);
    vexitra::HostConfig fallback = hostWithPort(50000);
    // As the controller asks: by the usbindexNo that enumeration gave it.
    const auto make = [this](const std::string& text) {
        // The local make hides the fixture's overloads, so the call is qualified. Enumerating once
        // here makes the numbers below count as usb numbers rather than positions.
        auto sim = FrameSimulatorTest::make(text);
        char name[128], ver[128];
        int type = 0, usb = -1;
        EXPECT_EQ(sim->getDeviceinfo(0, name, ver, &type, &usb), 1);
        return sim;
    };
    {
        auto sim = make(script);
        vexitra::HostConfig got;
        EXPECT_EQ(sim->getHostConfig(8, &got), 0) << "no record anywhere";
        const vexitra::HostConfig zeros{};
        // got was never initialised, so equal bytes show that a known frame without a record gets
        // zeros written although the result is 0. For a number that matches no attached frame the
        // record is left alone instead.
        EXPECT_EQ(std::memcmp(&got, &zeros, sizeof got), 0);
        EXPECT_EQ(sim->setHostConfig(7, &stored), 1);
        EXPECT_EQ(sim->setHostConfig(-1, &fallback), 1);
    }
    {
        // This simulator knows only the script and the file. Frame 7 has port 3333 in the script
        // and 40000 in the store and answers 40000; frame 8 has neither and falls back to the
        // default with 50000.
        auto sim = make(script);
        vexitra::HostConfig got;
        ASSERT_EQ(sim->getHostConfig(7, &got), 1);
        EXPECT_EQ(std::memcmp(&got, &stored, sizeof got), 0) << "stored beats the script";
        ASSERT_EQ(sim->getHostConfig(8, &got), 1);
        EXPECT_EQ(std::memcmp(&got, &fallback, sizeof got), 0) << "default for a frame without";
        // A null record deletes the entry. The default 50000 is still stored, yet the script's
        // 3333 is what shows, because the script comes before the default.
        EXPECT_EQ(sim->setHostConfig(7, nullptr), 1);
        ASSERT_EQ(sim->getHostConfig(7, &got), 1);
        EXPECT_EQ(+got.TuioPort, 3333) << "after delete the script's record shows again";
    }
    {
        auto sim = make(script);
        vexitra::HostConfig got;
        ASSERT_EQ(sim->getHostConfig(7, &got), 1);
        EXPECT_EQ(+got.TuioPort, 3333) << "the delete persisted";
        EXPECT_EQ(sim->setHostConfig(-1, nullptr), 1);
    }
    auto sim = make(script);
    vexitra::HostConfig got;
    EXPECT_EQ(sim->getHostConfig(8, &got), 0) << "the default is gone too";
}

// 0 is the position of the one frame but not its usb number, so both storing and deleting are
// refused, and no store file is created.
TEST_F(FrameSimulatorTest, SetHostConfigOfUnknownUsbStoresNothing) {
    auto sim = make("frame usb=7\n");
    vexitra::HostConfig config = hostWithPort(1);
    EXPECT_EQ(sim->setHostConfig(0, &config), 0);
    EXPECT_EQ(sim->setHostConfig(0, nullptr), 0);
    EXPECT_FALSE(fs::exists(storePath_));
}

// Storing needs a frame the script knows, not one on the bus; getHostConfig and getSysInfo, by
// contrast, refuse a detached one.
TEST_F(FrameSimulatorTest, DetachedFrameCanStillBeConfigured) {
    auto sim = make("frame usb=7 attached=0\n");
    vexitra::HostConfig config = hostWithPort(1234);
    EXPECT_EQ(sim->setHostConfig(7, &config), 1);
    EXPECT_TRUE(fs::exists(storePath_));
}

// The answer must have been handled when getAllTouchParam returns, on the
// caller's own thread, with a pointer to the frame's block.
TEST_F(FrameSimulatorTest, GetAllTouchParamSendsTheBlockBeforeReturning) {
    auto sim = make("frame usb=7\nframe usb=8\nparam silent=1\n");
    sim->registerVexitraUSBEvent(&window_);
    // Registering has already posted a connect count, so the checks count from here instead of
    // from zero.
    const std::size_t before = delivered().size();

    EXPECT_EQ(sim->getAllTouchParam(7), 1);
    std::vector<Delivered> got = delivered();
    ASSERT_EQ(got.size(), before + 1);
    const Delivered& d = got.back();
    EXPECT_EQ(d.path, 's');
    EXPECT_EQ(d.window, &window_);
    EXPECT_EQ(d.message, vexitra::kMsgTouchParam);
    EXPECT_EQ(d.thread, std::this_thread::get_id());
    const vexitra::TouchParam expected = defaultTouchParam();
    EXPECT_EQ(std::memcmp(&d.block, &expected, sizeof expected), 0);

    // What the controller applies is what the frame answers next time.
    vexitra::TouchParam changed = expected;
    changed.TouchOff = 1;
    changed.TouchArea[2] = 8000;
    EXPECT_EQ(sim->setAllTouchParam(7, &changed), 1);
    EXPECT_EQ(sim->allfirmWareParamSet(7), 1);
    EXPECT_EQ(sim->paramTakeOversOf(7), 1);
    EXPECT_EQ(sim->getAllTouchParam(7), 1);
    got = delivered();
    EXPECT_EQ(std::memcmp(&got.back().block, &changed, sizeof changed), 0);

    const std::size_t answered = got.size();
    EXPECT_EQ(sim->getAllTouchParam(8), 0) << "silent frame";
    EXPECT_EQ(sim->getAllTouchParam(3), 0) << "unknown frame";
    EXPECT_EQ(sim->setAllTouchParam(7, nullptr), 0);
    EXPECT_EQ(delivered().size(), answered);
}

// The block can only be delivered to a registered window, so the call answers 0 although the frame
// itself exists and is not silent.
TEST_F(FrameSimulatorTest, GetAllTouchParamWithoutWindowSendsNothing) {
    auto sim = make("frame usb=7\n");
    EXPECT_EQ(sim->getAllTouchParam(7), 0);
    EXPECT_TRUE(delivered().empty());
}

TEST_F(FrameSimulatorTest, RegistrationPostsCountAndAttachDetachPostNewCounts) {
    // The times count from the registration. The posted counts go 1 for the frame attached at the
    // start, 2 when frame 2 joins and 1 when frame 1 leaves.
    auto sim = make(
        "frame usb=1\n"
        "frame usb=2 attached=0\n"
        "attach at=30 usb=2\n"
        "detach at=60 usb=1\n");
    EXPECT_EQ(sim->registerVexitraUSBEvent(&window_), 1);
    ASSERT_TRUE(waitUntil([&] { return delivered().size() >= 3; }));
    const std::vector<Delivered> got = delivered();
    ASSERT_EQ(got.size(), 3u);
    const std::uintptr_t counts[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].path, 'p');
        EXPECT_EQ(got[i].window, &window_);
        EXPECT_EQ(got[i].message, vexitra::kMsgUsbConnect);
        EXPECT_EQ(got[i].wparam, counts[i]) << i;
    }
    EXPECT_EQ(sim->getUSBConnectCount(), 1);
    int type = 0, usb = 0;
    // Positions move up when a frame leaves: frame 2 was at 1 and is now at 0.
    ASSERT_EQ(sim->getDeviceinfo(0, nullptr, nullptr, &type, &usb), 1);
    EXPECT_EQ(usb, 2);
}

// An event timed from a call lands inside whatever the program does right
// after that call (a device selection's pause, say), however long the
// program took to get there. Its notice may be sent, as the library's own
// threads do, to reach a dialog that only lets sent messages in.
TEST_F(FrameSimulatorTest, EventsTimedFromACallWaitForThatCallOnce) {
    // after= takes a call with its arguments, or a name alone that matches whatever the arguments
    // are, and at= then counts from that call. sent=1 makes the notice go through notify; without
    // it the notice is posted.
    auto sim = make(
        "frame usb=1\n"
        "frame usb=2 attached=0\n"
        "attach at=20 usb=2 after=\"setDump 1 0\" sent=1\n"
        "detach at=0 usb=2 after=getDeviceinfo\n");
    const auto notices = [&] {
        std::vector<std::pair<char, std::uintptr_t>> got;
        for (const Delivered& d : delivered(vexitra::kMsgUsbConnect)) got.emplace_back(d.path, d.wparam);
        return got;
    };
    sim->setDump(1, 0);  // before the registration: not waited for
    sim->registerVexitraUSBEvent(&window_);
    // Other calls, other arguments, and a name the awaited one only begins.
    sim->setDump(1, 3);
    int type = 0, usb = 0;
    sim->getDeviceinfo2(0, nullptr, nullptr, &type, &usb, nullptr, nullptr);
    // Longer than the 20 ms delay, so an attach started by one of the wrong calls would have shown
    // by now.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(sim->getUSBConnectCount(), 1);
    EXPECT_EQ(notices(), (std::vector<std::pair<char, std::uintptr_t>>{{'p', 1}}));

    sim->setDump(1, 0);
    // The bus state and the notice are waited for separately, since one can be visible before the
    // other.
    ASSERT_TRUE(waitUntil([&] { return sim->getUSBConnectCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return notices().size() == 2; }));
    const Delivered attachNotice = delivered(vexitra::kMsgUsbConnect).back();
    EXPECT_EQ(attachNotice.path, 'n');
    EXPECT_EQ(attachNotice.wparam, 2u);
    EXPECT_NE(attachNotice.thread, std::this_thread::get_id()) << "from the library's thread";

    sim->getDeviceinfo(0, nullptr, nullptr, &type, &usb);
    ASSERT_TRUE(waitUntil([&] { return sim->getUSBConnectCount() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return notices().size() == 3; }));
    EXPECT_EQ(delivered(vexitra::kMsgUsbConnect).back().path, 'p');

    // Each waits for its call once per registration.
    sim->setDump(1, 0);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(sim->getUSBConnectCount(), 1);
    // A new registration arms both events again; without it the setDump before had no effect.
    sim->registerVexitraUSBEvent(&window_);
    sim->setDump(1, 0);
    ASSERT_TRUE(waitUntil([&] { return sim->getUSBConnectCount() == 2; }));
}

// A sent notice goes once, without waiting for the window: a window whose
// thread is busy for a long time (or whose handler is slow) gets it exactly
// once, and the library's thread is never held, so unloading never waits
// for it. The bounded send would drop it or, tried again, deliver it twice.
TEST_F(FrameSimulatorTest, SentNoticesGoOnceWithoutWaitingForTheWindow) {
    // The setup is built by hand because this test needs deliveries that refuse, which make() does
    // not offer.
    SimulatorSetup setup;
    setup.script = parseScript(
                       "frame usb=1\nframe usb=2 attached=0\n"
                       "attach at=0 usb=2 sent=1\ndetach at=30 usb=2 sent=1\n")
                       .script;
    setup.storePath = storePath_;
    auto posts = std::make_shared<std::atomic<int>>(0);
    auto waitingSends = std::make_shared<std::atomic<int>>(0);
    auto notified = std::make_shared<std::vector<std::uintptr_t>>();
    auto notifiedLock = std::make_shared<std::mutex>();
    setup.delivery.post = [posts](void*, unsigned, std::uintptr_t) {
        ++*posts;
        return true;
    };
    // Serves both waiting paths, so a notice that took either of them would be counted, and it
    // would also be reported as not taken.
    const MessageDelivery::Deliver refuse = [waitingSends](void*, unsigned, std::uintptr_t) {
        ++*waitingSends;
        return false;  // the window's thread never takes a waiting send
    };
    setup.delivery.send = refuse;
    setup.delivery.sendFromWorker = refuse;
    setup.delivery.notify = [notified, notifiedLock](void*, unsigned m, std::uintptr_t p) {
        if (m == vexitra::kMsgUsbConnect) {
            std::lock_guard<std::mutex> lock(*notifiedLock);
            notified->push_back(p);
        }
        return true;
    };
    const auto notices = [&] {
        std::lock_guard<std::mutex> lock(*notifiedLock);
        return *notified;
    };
    auto sim = std::make_unique<FrameSimulator>(std::move(setup));
    sim->registerVexitraUSBEvent(&window_);
    ASSERT_TRUE(waitUntil([&] { return notices().size() == 2; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(notices(), (std::vector<std::uintptr_t>{2, 1}));
    EXPECT_EQ(posts->load(), 1) << "only the registration's count is posted";
    EXPECT_EQ(waitingSends->load(), 0);
}

// A program may register more than one window (the touch service has a
// notice window of its own): every one hears that the devices changed.
TEST_F(FrameSimulatorTest, AttachAndDetachReachEveryRegisteredWindow) {
    auto sim = make(
        "frame usb=1\n"
        "frame usb=2 attached=0\n"
        "attach at=40 usb=2\n");
    int second = 0;
    sim->registerVexitraUSBEvent(&window_);
    sim->registerVexitraUSBEvent(&second);
    using Posts = std::vector<std::pair<void*, std::uintptr_t>>;
    const auto posts = [&] {
        Posts got;
        for (const Delivered& d : delivered()) {
            EXPECT_EQ(d.message, vexitra::kMsgUsbConnect);
            got.emplace_back(d.window, d.wparam);
        }
        return got;
    };
    // The attach that follows the last registration tells both windows.
    const Posts tail = {{&window_, 2}, {&second, 2}};
    // Waits for the ending rather than for four messages: in the held-up order the fourth message
    // is the first half of the last pair, and stopping there would miss the second window.
    ASSERT_TRUE(waitUntil([&] {
        const Posts got = posts();
        return got.size() >= 4 && std::equal(tail.begin(), tail.end(), got.end() - 2);
    }));
    std::this_thread::sleep_for(50ms);
    const Posts expected = {{&window_, 1}, {&second, 1}, {&window_, 2}, {&second, 2}};
    // A test thread held up past the attach between its two registrations:
    // the first timeline's attach reached the first window only, the second
    // window heard the new count when it registered, and the timeline its
    // registration started again told both.
    const Posts heldUp = {{&window_, 1}, {&window_, 2}, {&second, 2}, {&window_, 2}, {&second, 2}};
    const Posts got = posts();
    EXPECT_TRUE(got == expected || got == heldUp) << testing::PrintToString(got);
}

// A frame's touches go out under the port its host record names now (the
// controller may change it at any time, from another process), and not at
// all while the frame is off the bus.
TEST_F(FrameSimulatorTest, AFramesTouchesFollowItsPortAndItsAttachment) {
    // The 10 ms loop sends a touch about a hundred times a second, so a new port or a detach shows
    // quickly. The attach and detach times count from the registration below, not from setting the
    // callback.
    auto sim = make(
        "frame usb=7 attached=0\n"
        "host tuio=1 port=3333 address=127.0.0.1\n"
        "attach at=50 usb=7\n"
        "detach at=2500 usb=7\n"
        "touch at=0 usb=7 id=1 type=3 x=0.5 y=0.5\n"
        "loop ms=10\n");
    const auto lastPort = [] {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        return recorder.touches.empty() ? -1 : recorder.touches.back().port;
    };
    sim->setVexitraTuioCB(onTouch);
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(recorder.touchCount(), 0u) << "detached";

    sim->registerVexitraUSBEvent(&window_);  // starts the attach timeline
    ASSERT_TRUE(waitUntil([&] { return lastPort() == 3333; }));

    // The controller's process stores another port.
    auto controller = make("frame usb=7\n");
    vexitra::HostConfig moved = hostWithPort(4444);
    // Only the store file connects the two simulators; sim gets no call about the change and has
    // to notice the new port by itself.
    EXPECT_EQ(controller->setHostConfig(7, &moved), 1);
    ASSERT_TRUE(waitUntil([&] { return lastPort() == 4444; }));

    // The detach comes 2500 ms after the registration, too near the default limit of 3000 ms, so
    // this wait gets longer.
    ASSERT_TRUE(waitUntil([&] { return sim->getUSBConnectCount() == 0; }, 5000ms));
    // The replay looked the frame up before it left and may still be on its
    // way to the callback with that one touch, however late it gets there.
    const std::size_t settled = recorder.touchCount();
    std::this_thread::sleep_for(60ms);
    EXPECT_LE(recorder.touchCount(), settled + 1) << "no touches once detached";
}

TEST_F(FrameSimulatorTest, CallbacksReplayTheScriptInOrder) {
    // The touch at 20 is written before the touch at 0, and the replay has to put them in order of
    // time. The touches name their port and no frame, so no frame is needed in this script.
    auto sim = make(
        "touch at=20 port=3333 id=5 type=3 x=0.25 y=0.75 begin=0 commit=1\n"
        "touch at=0 port=3333 id=5 type=2 x=0.5 y=0.5 begin=1 commit=0\n"
        "mouse at=10 type=2 x=960 y=540\n");
    EXPECT_EQ(sim->setVexitraMouseCB(onMouse), 1);
    EXPECT_EQ(sim->setVexitraTuioCB(onTouch), 1);
    ASSERT_TRUE(waitUntil([] { return recorder.touchCount() == 2 && recorder.mouseCount() == 1; }));
    std::this_thread::sleep_for(50ms);  // nothing more comes without a loop
    std::lock_guard<std::mutex> lock(recorder.mutex);
    ASSERT_EQ(recorder.touches.size(), 2u);
    const auto& a = recorder.touches[0];
    EXPECT_EQ(a.port, 3333);
    EXPECT_EQ(a.id, 5);
    EXPECT_EQ(a.type, 2);
    EXPECT_FLOAT_EQ(a.x, 0.5f);
    EXPECT_EQ(a.begin, 1);
    EXPECT_EQ(a.commit, 0);
    const auto& b = recorder.touches[1];
    EXPECT_EQ(b.type, 3);
    EXPECT_FLOAT_EQ(b.x, 0.25f);
    EXPECT_FLOAT_EQ(b.y, 0.75f);
    EXPECT_EQ(b.begin, 0);
    EXPECT_EQ(b.commit, 1);
    ASSERT_EQ(recorder.mice.size(), 1u);
    EXPECT_EQ(recorder.mice[0].type, 2);
    EXPECT_EQ(recorder.mice[0].x, 960);
    EXPECT_EQ(recorder.mice[0].y, 540);
}

TEST_F(FrameSimulatorTest, LoopRepeatsUntilTheCallbackIsWithdrawn) {
    auto sim = make("touch at=0 id=1 type=2 x=0 y=0\nloop ms=20\n");
    sim->setVexitraTuioCB(onTouch);
    ASSERT_TRUE(waitUntil([] { return recorder.touchCount() >= 3; }));
    // No touch is tolerated after this returns, so withdrawing has to wait for a callback that is
    // still running. That is stricter than for dumps, where one late message is accepted.
    EXPECT_EQ(sim->setVexitraTuioCB(nullptr), 1);
    const std::size_t settled = recorder.touchCount();
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(recorder.touchCount(), settled);
}

// loop repeats what the callbacks replay, touches and mouse events; the
// frames' comings and goings play once per registration, so a script can
// unplug a frame once while its touches go round.
TEST_F(FrameSimulatorTest, LoopRepeatsTouchesAndMiceButNotAttachments) {
    auto sim = make(
        "frame usb=7\n"
        "detach at=0 usb=7\nattach at=5 usb=7\n"
        "touch at=0 id=1 type=2 x=0 y=0\nmouse at=0 type=2 x=1 y=1\nloop ms=20\n");
    sim->registerVexitraUSBEvent(&window_);
    sim->setVexitraTuioCB(onTouch);
    sim->setVexitraMouseCB(onMouse);
    // Six touches take five more rounds of 20 ms after the first, about 100 ms, in which
    // attachments that looped as well would have posted more than three counts.
    ASSERT_TRUE(waitUntil([&] {
        return recorder.touchCount() >= 6 && recorder.mouseCount() >= 6 &&
               countOf(vexitra::kMsgUsbConnect) >= 3;
    }));
    sim->setVexitraTuioCB(nullptr);
    sim->setVexitraMouseCB(nullptr);
    const auto counts = delivered(vexitra::kMsgUsbConnect);
    ASSERT_EQ(counts.size(), 3u) << "registration, detach, attach: once each";
    EXPECT_EQ(counts[1].wparam, 0u);
    EXPECT_EQ(counts[2].wparam, 1u);
}

TEST_F(FrameSimulatorTest, DestroyingTheSimulatorStopsAPendingReplay) {
    // Matches the touch's time in the script. start is taken before the simulator exists, so the
    // touch is due no earlier than start + due, and the sleep below ends 100 ms past that point.
    const auto due = 200ms;
    const auto start = std::chrono::steady_clock::now();
    {
        auto sim = make("touch at=200 id=1 type=2 x=0 y=0\n");
        sim->setVexitraTuioCB(onTouch);
        // A test thread held up past the touch's time proves nothing.
        if (std::chrono::steady_clock::now() - start >= due) GTEST_SKIP() << "held up past the touch";
    }
    std::this_thread::sleep_until(start + due + 100ms);
    EXPECT_EQ(recorder.touchCount(), 0u);
}

TEST_F(FrameSimulatorTest, CallLogLineFormat) {
    auto sim = make("frame usb=7\n");
    vexitra::HostConfig config;
    std::memset(&config, 0, sizeof config);
    config.TuioPort = 0x0D05;
    vexitra::TouchParam param = defaultTouchParam();
    unsigned char raw[3] = {0x00, 0xAB, 0x7F};
    vexitra::SysInfo info;
    char name[128], ver[128];
    int type, usb, vid, pid;

    sim->registerVexitraUSBEvent(&window_);
    sim->registerVexitraUSBEvent(nullptr);
    sim->getUSBConnectCount();
    sim->getDeviceinfo(0, name, ver, &type, &usb);
    sim->getDeviceinfo2(1, name, ver, &type, &usb, &vid, &pid);
    sim->getDeviceInfoST(0, nullptr);
    sim->getSysInfo(7, &info);
    // config is logged before it is filled and is then reused by the setHostConfig call below, so
    // the order of these calls decides what both lines hold.
    sim->getHostConfig(7, &config);
    sim->setHostConfig(-1, nullptr);
    sim->setHostConfig(7, &config);
    sim->getAllTouchParam(7);
    sim->setAllTouchParam(7, &param);
    sim->getTouchParam(7, 1);
    sim->allfirmWareParamSet(7);
    sim->setBootMode(7);
    sim->setDefaultfirmWareParam(7);
    sim->setDump(0, 0);
    sim->firmWareUpdate(7, 4096);
    // The three cases of logged bytes: data gives two hex digits per byte, a length of 0 gives a
    // dash, and a null pointer gives null without being read, even with a negative length.
    sim->writeRawData(0, raw, 3);
    sim->writeRawData(0, raw, 0);
    sim->writeRawData(0, nullptr, -2);
    sim->setVexitraMouseCB(onMouse);
    sim->setVexitraTuioCB(nullptr);
    sim->unusedEntry("getDLLVersion");

    vexitra::HostConfig logged;  // getHostConfig logs the record as passed in
    std::memset(&logged, 0, sizeof logged);
    logged.TuioPort = 0x0D05;
    const std::string configHex = hexText(&logged, sizeof logged);
    // Two digits for each byte: 192 digits are a record of 96 bytes, and the 170 digits below are
    // a touch block of 85.
    ASSERT_EQ(configHex.size(), 192u);
    const std::vector<std::string> expected = {
        "registerVexitraUSBEvent ptr",
        "registerVexitraUSBEvent null",
        "getUSBConnectCount",
        "getDeviceinfo 0",
        "getDeviceinfo2 1",
        "getDeviceInfoST 0",
        "getSysInfo 7",
        "getHostConfig 7 " + configHex,
        "setHostConfig -1 null",
        "setHostConfig 7 " + hexText(&config, sizeof config),
        "getAllTouchParam 7",
        "setAllTouchParam 7 " + hexText(&param, sizeof param),
        "getTouchParam 7 1",
        "allfirmWareParamSet 7",
        "setBootMode 7",
        "setDefaultfirmWareParam 7",
        "setDump 0 0",
        "firmWareUpdate 7 4096",
        "writeRawData 0 00ab7f 3",
        "writeRawData 0 - 0",
        "writeRawData 0 null -2",
        "setVexitraMouseCB ptr",
        "setVexitraTuioCB null",
        "getDLLVersion",
    };
    EXPECT_EQ(logLines(), expected);
    EXPECT_EQ(hexText(&param, sizeof param).size(), 170u);
    EXPECT_EQ(hexText(&param, 4), "aaaaaaaa");
}

// Four threads write 50 lines each. No window is registered, so the calls send nothing, and still
// each has to leave one unbroken line.
TEST_F(FrameSimulatorTest, CallLogIsSafeFromSeveralThreads) {
    auto sim = make("frame usb=7\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) sim->getAllTouchParam(7);
        });
    for (auto& t : threads) t.join();
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 200u);
    for (const auto& line : lines) EXPECT_EQ(line, "getAllTouchParam 7");
}

// The log stays open between lines, yet behaves as if opened per line: each
// line is there when the call returns, a truncated log is appended to from
// its start, a deleted one comes back, and two writers (two processes) never
// split each other's lines.
TEST_F(FrameSimulatorTest, CallLogSurvivesTruncationAndDeletion) {
    // Two writers on one path play two processes; nothing but the file connects them.
    CallLog first(logPath_), second(logPath_);
    first.write(CallLine("a").integer(1));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"a 1"}));
    second.write(CallLine("b").integer(2));
    // Empties the file after both writers have used it. A writer that kept its old offset would
    // leave a gap in front of c.
    std::ofstream(logPath_, std::ios::trunc).close();
    first.write(CallLine("c"));
    second.write(CallLine("d"));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"c", "d"}));
    // After this both writers may hold a file that no longer has a name. e has to create a new
    // one, and f has to land in that same file instead of replacing it.
    fs::remove(logPath_);
    first.write(CallLine("e"));
    second.write(CallLine("f"));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"e", "f"}));

    // 4096 bytes become 8192 digits, long enough that a line written in several parts could be
    // torn by the other writer.
    const std::vector<unsigned char> bulk(4096, 0xAB);
    std::vector<std::thread> writers;
    for (CallLog* log : {&first, &second})
        writers.emplace_back([log, &bulk] {
            for (int i = 0; i < 20; ++i) log->write(CallLine("writeRawData").bytes(bulk.data(), bulk.size()));
        });
    for (auto& w : writers) w.join();
    const std::vector<std::string> lines = logLines();
    // e and f plus two writers with 20 lines each make 42. The length check starts at 2 to skip e
    // and f; 13 is the length of the name and its space.
    ASSERT_EQ(lines.size(), 42u);
    for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 13u + 8192u) << i;
}

// The results carry no information here. setBootMode and setDefaultfirmWareParam do start
// something on a frame, as later tests show, but without a registered window there is nobody to
// send to.
TEST_F(FrameSimulatorTest, ExtensionEntriesAreNoOpsReturningZero) {
    auto sim = make("frame usb=7\n");
    unsigned char data[32] = {};
    EXPECT_EQ(sim->getTouchParam(7, 1), 0);
    EXPECT_EQ(sim->setDump(0, 0), 0) << "the scope releases the library only on 0";
    EXPECT_EQ(sim->setBootMode(7), 0);
    EXPECT_EQ(sim->setDefaultfirmWareParam(7), 0);
    EXPECT_EQ(sim->firmWareUpdate(7, 100), 0);
    EXPECT_EQ(sim->writeRawData(0, data, 32), 0);
    EXPECT_EQ(sim->unusedEntry("libTest"), 0);
    EXPECT_TRUE(delivered().empty());
}

TEST_F(FrameSimulatorTest, DemoFrameAnswersLikeAFrame) {
    auto sim = make(demoScript());
    EXPECT_EQ(sim->getUSBConnectCount(), 1);
    // The lookup by position has to come first: after the getDeviceinfo call below the same number
    // would be read as a usb number.
    vexitra::HostConfig config{};
    ASSERT_EQ(sim->getHostConfig(0, &config), 1);  // as the service asks
    EXPECT_EQ(config.TuioMode, 1);
    EXPECT_EQ(+config.TuioPort, 3333);
    EXPECT_EQ(vexitra::fieldText(config.TuioAddress, sizeof config.TuioAddress), "127.0.0.1");
    char name[128] = {}, ver[128] = {};
    int type = -1, usb = -1;
    ASSERT_EQ(sim->getDeviceinfo(0, name, ver, &type, &usb), 1);
    EXPECT_STREQ(name, "Vexitra/Demo");
    EXPECT_EQ(usb, kDemoUsbIndex);
    config = {};
    ASSERT_EQ(sim->getHostConfig(usb, &config), 1);  // as the controller asks
    EXPECT_EQ(+config.TuioPort, 3333);

    sim->setVexitraMouseCB(onMouse);
    sim->setVexitraTuioCB(onTouch);
    ASSERT_TRUE(waitUntil([] { return recorder.touchCount() >= 3; }));
    EXPECT_EQ(recorder.mouseCount(), 0u);
    std::lock_guard<std::mutex> lock(recorder.mutex);
    EXPECT_EQ(recorder.touches[0].port, 3333);
    EXPECT_EQ(recorder.touches[0].type, 2);
}

// ---- dumps ----

// Each dump is sent from the library's own thread, so its pointer is valid
// while the handler runs; fixed levels cover the first cells.
TEST_F(FrameSimulatorTest, DumpStreamSendsRecordsUntilStopped) {
    auto sim = make("frame usb=7 xcells=6 ycells=4 dumpms=10\nlevels x=10,0,10,3 y=1,1\n");
    // Set before setDump starts the stream, since the recorder copies this many bytes from the
    // first dump on: 7 + 6 + 4 = 17.
    dumpSize_ = vexitra::kDumpHeaderSize + 6 + 4;
    sim->registerVexitraUSBEvent(&window_);
    EXPECT_EQ(sim->setDump(7, 0x13), 0);
    ASSERT_TRUE(waitUntil([&] { return countOf(vexitra::kMsgDump) >= 3; }));
    EXPECT_EQ(sim->setDump(7, 0x15), 0) << "a mode change keeps the stream going";
    ASSERT_TRUE(waitUntil([&] {
        const auto dumps = delivered(vexitra::kMsgDump);
        return dumps.back().dump[0] == 0x15;
    }));
    EXPECT_EQ(sim->setDump(7, 0), 0);
    const std::size_t stopped = countOf(vexitra::kMsgDump);
    std::this_thread::sleep_for(60ms);
    const std::vector<Delivered> dumps = delivered(vexitra::kMsgDump);
    EXPECT_LE(dumps.size(), stopped + 1) << "at most the one on its way when it stopped";

    for (std::size_t i = 0; i < dumps.size(); ++i) {
        SCOPED_TRACE(i);
        const Delivered& d = dumps[i];
        EXPECT_EQ(d.path, 's');
        EXPECT_EQ(d.window, &window_);
        EXPECT_NE(d.thread, std::this_thread::get_id());
        ASSERT_EQ(d.dump.size(), 17u);
        EXPECT_TRUE(d.dump[0] == 0x13 || d.dump[0] == 0x15);
        // The sequence runs on across the change of mode; a stream started anew would begin at 0
        // again. It is kept to one byte, so it follows the position modulo 256.
        EXPECT_EQ(d.dump[1], i & 0xFF) << "sequence";
        EXPECT_EQ(d.dump[2], 6);
        EXPECT_EQ(d.dump[4], 4);
        // X cells are bytes 7 to 12 and Y cells bytes 13 to 16. Four X levels and two Y levels are
        // fixed, which leaves bytes 11 and 12 as the free X cells.
        const std::vector<std::uint8_t> x(d.dump.begin() + 7, d.dump.begin() + 11);
        const std::vector<std::uint8_t> y(d.dump.begin() + 13, d.dump.begin() + 15);
        EXPECT_EQ(x, (std::vector<std::uint8_t>{10, 0, 10, 3}));
        EXPECT_EQ(y, (std::vector<std::uint8_t>{1, 1}));
        EXPECT_GT(d.dump[11] + d.dump[12], 0) << "the other cells carry the signal";
    }
    EXPECT_EQ(countOf(vexitra::kMsgUnused505), 0u);
}

// The rhythm, loosely: a 20 ms stream neither stalls nor bursts.
TEST_F(FrameSimulatorTest, DumpStreamKeepsItsPeriod) {
    auto sim = make("frame usb=7 xcells=2 ycells=2 dumpms=20\n");
    sim->registerVexitraUSBEvent(&window_);
    const auto start = std::chrono::steady_clock::now();
    sim->setDump(7, 3);
    std::this_thread::sleep_for(400ms);
    sim->setDump(7, 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                start).count();
    const double count = static_cast<double>(countOf(vexitra::kMsgDump));
    // The limits use the measured time, as the sleep may overrun. At exactly 400 ms about 20 dumps
    // are expected, and 5 to 22 are accepted.
    EXPECT_GE(count, ms / 20 / 4);
    EXPECT_LE(count, ms / 20 + 2);
}

TEST_F(FrameSimulatorTest, SetDumpAnswersZeroUnlessAStartCannotBeDone) {
    auto sim = make("frame usb=7\nframe usb=8 attached=0\nframe usb=9 type=2\n");
    sim->registerVexitraUSBEvent(&window_);
    struct Case {
        int usb, code, result;
    };
    // Code 0 answers 0 whatever the number is. Another code needs an attached frame that is not a
    // boot loader. The cases run on one simulator in this order, and the last stops the stream
    // that the one before it started.
    const Case cases[] = {
        {0, 0, 0},    // the scope's clean-up call: nothing streams on 0
        {99, 0, 0},   // stopping what does not stream
        {99, 3, -1},  // unknown
        {8, 3, -1},   // detached
        {9, 3, -1},   // a boot loader has no dumps
        {7, 3, 0},
        {7, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim->setDump(c.usb, c.code), c.result) << c.usb << " " << c.code;
}

TEST_F(FrameSimulatorTest, SeveralFramesStreamAtOnceAndALeavingFrameStops) {
    auto sim = make(
        "frame usb=1 xcells=20 ycells=2 dumpms=5\n"
        "frame usb=2 xcells=30 ycells=2 dumpms=5\n"
        "detach at=400 usb=1\n");
    // The header is enough here: the low byte of the X count, 20 or 30, tells which frame a dump
    // came from.
    dumpSize_ = vexitra::kDumpHeaderSize;
    sim->registerVexitraUSBEvent(&window_);
    sim->setDump(1, 2);
    sim->setDump(2, 4);
    auto fromFrame = [&](int xCells) {
        int n = 0;
        for (const Delivered& d : delivered(vexitra::kMsgDump)) n += d.dump[2] == xCells;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return fromFrame(20) >= 2 && fromFrame(30) >= 2; }));
    // The two counts are the registration's and the detach's. settled is taken after that, so it
    // holds the dumps sent before the frame left, apart from one that may still be on its way.
    ASSERT_TRUE(waitUntil([&] { return countOf(vexitra::kMsgUsbConnect) == 2; }));
    const int settled = fromFrame(20);
    const int other = fromFrame(30);
    // One ticker serves both frames: a few more rounds for the other frame
    // are rounds the detached one would have had too.
    EXPECT_TRUE(waitUntil([&] { return fromFrame(30) >= other + 3; })) << "the other one goes on";
    EXPECT_LE(fromFrame(20), settled + 1) << "the detached frame stopped";
    EXPECT_EQ(sim->setDump(1, 2), -1);
}

TEST_F(FrameSimulatorTest, DumpsWaitForAWindowAndEndWithTheLibrary) {
    auto sim = make("frame usb=7 xcells=2 ycells=2 dumpms=5\n");
    // The start is accepted without a window. The 30 ms pause covers about six periods, and the
    // stream then reaches the window once it is registered, without a second setDump.
    EXPECT_EQ(sim->setDump(7, 3), 0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(countOf(vexitra::kMsgDump), 0u) << "no window registered";
    sim->registerVexitraUSBEvent(&window_);
    ASSERT_TRUE(waitUntil([&] { return countOf(vexitra::kMsgDump) >= 1; }));
    sim.reset();
    const std::size_t settled = countOf(vexitra::kMsgDump);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(countOf(vexitra::kMsgDump), settled);
}

// The library's own thread uses the bounded send when there is one; a dump
// the window does not take is dropped and the stream goes on.
TEST_F(FrameSimulatorTest, DumpsGoThroughTheBoundedSendAndSurviveRefusals) {
    SimulatorSetup setup;
    setup.script = parseScript("frame usb=7 xcells=2 ycells=2 dumpms=5\n").script;
    setup.storePath = storePath_;
    // Captured by reference below, so they are declared before sim: its thread must be gone before
    // the counters are.
    std::atomic<int> plainSends{0}, boundedSends{0};
    setup.delivery.post = [](void*, unsigned, std::uintptr_t) { return true; };
    setup.delivery.send = [&](void*, unsigned, std::uintptr_t) {
        ++plainSends;
        return true;
    };
    // Only dumps are counted, and each is refused; reaching five shows that a refusal does not end
    // the stream.
    setup.delivery.sendFromWorker = [&](void*, unsigned m, std::uintptr_t) {
        if (m == vexitra::kMsgDump) ++boundedSends;
        return false;  // the window did not take it in time
    };
    FrameSimulator sim(std::move(setup));
    sim.registerVexitraUSBEvent(&window_);
    sim.setDump(7, 3);
    ASSERT_TRUE(waitUntil([&] { return boundedSends.load() >= 5; }));
    sim.setDump(7, 0);
    EXPECT_EQ(plainSends.load(), 0);
}

TEST_F(FrameSimulatorTest, SysInfoCanBeScriptedToFail) {
    auto sim = make("frame usb=7 sysinfo=0\n");
    vexitra::SysInfo info;
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(sim->getSysInfo(7, &info), 0);
    EXPECT_EQ(+info.X_CELL_SIZE, 0xEEEE) << "left alone";
    vexitra::DeviceInfoST st;
    EXPECT_NE(sim->getDeviceInfoST(0, &st), 0) << "the cell counts still come";
    EXPECT_EQ(+st.XCellCount, 150);
}

// ---- boot loader and firmware ----

// The frame leaves the bus and comes back as its boot loader, under the same
// usbindexNo; each change posts the new count.
TEST_F(FrameSimulatorTest, BootModeRestartsTheFrameAsItsBootLoader) {
    auto sim = make("frame usb=7 name=Panel ver=2.10 vid=0x1234 pid=0x42 bootms=20\nframe usb=8\n");
    sim->registerVexitraUSBEvent(&window_);
    sim->setDump(7, 3);
    EXPECT_EQ(sim->setBootMode(7), 0);
    ASSERT_TRUE(waitUntil([&] { return countOf(vexitra::kMsgUsbConnect) == 3; }));
    std::vector<std::uintptr_t> counts;
    for (const Delivered& d : delivered(vexitra::kMsgUsbConnect)) {
        EXPECT_EQ(d.path, 'p');
        counts.push_back(d.wparam);
    }
    EXPECT_EQ(counts, (std::vector<std::uintptr_t>{2, 1, 2}));

    char name[128], ver[128];
    int type = -1, usb = -1, vid = -1, pid = -1;
    ASSERT_EQ(sim->getDeviceinfo2(0, name, ver, &type, &usb, &vid, &pid), 1);
    EXPECT_STREQ(name, kBootLoaderName);
    EXPECT_STREQ(ver, kBootLoaderVersion);
    EXPECT_EQ(type, vexitra::kDeviceTypeBootLoader);
    EXPECT_EQ(usb, 7);
    EXPECT_EQ(vid, 0x1234);
    EXPECT_EQ(pid, 0x42);

    // The stream ended when the frame left; the boot loader has none.
    const std::size_t dumps = countOf(vexitra::kMsgDump);
    // Four times the 20 ms boot time, enough for a stream that went on to show. The same pause
    // follows the refused setBootMode calls below.
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(countOf(vexitra::kMsgDump), dumps);
    EXPECT_EQ(sim->setDump(7, 3), -1);

    // A boot loader asked again, or an unknown frame, does nothing.
    sim->setBootMode(7);
    sim->setBootMode(99);
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(countOf(vexitra::kMsgUsbConnect), 3u);
}

// What the upgrade program does: announce the length, then one piece per
// acknowledgement, and after the acknowledgement of the last piece the frame
// stores the image and comes back in normal mode.
TEST_F(FrameSimulatorTest, FirmwareTransferAcknowledgesEachStepAndStoresTheImage) {
    auto sim = make("frame usb=5 name=Loader type=2 bootms=10 newver=3.01\n");
    sim->registerVexitraUSBEvent(&window_);
    std::vector<std::uint8_t> image(100);
    // 7 and 256 have no common factor, so the 100 bytes all differ and a lost, repeated or swapped
    // piece changes the result.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);

    EXPECT_EQ(sim->firmWareUpdate(5, 100), 0);
    EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), 1u) << "posted before the call returns";
    std::size_t written = 0;
    while (written < image.size()) {
        const int k = static_cast<int>(std::min<std::size_t>(32, image.size() - written));
        // The first argument is 0, not 5: the transfer that firmWareUpdate opened decides where
        // the bytes go.
        sim->writeRawData(0, image.data() + written, k);
        written += k;
        // One acknowledgement for the announcement and one for each piece, rounded up: 96 bytes
        // give 1 + 3, 100 give 1 + 4. No wait is needed, since they are posted before writeRawData
        // returns.
        EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), 1 + (written + 31) / 32) << written;
    }
    EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), 5u);
    std::ifstream stored(sim->firmwarePathOf(5), std::ios::binary);
    const std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(stored)),
                                        std::istreambuf_iterator<char>());
    EXPECT_EQ(got, image);
    EXPECT_EQ(sim->firmwarePathOf(5), (dir_ / "firmware-5.bin").string());

    // Leave and come back, after the last acknowledgement.
    ASSERT_TRUE(waitUntil([&] { return countOf(vexitra::kMsgUsbConnect) == 3; }));
    // The last three messages must be the final acknowledgement and then the counts for leaving
    // and returning, so the restart cannot overtake the acknowledgement.
    const std::vector<Delivered> all = delivered();
    EXPECT_EQ(all[all.size() - 3].message, vexitra::kMsgFirmwareAck);
    char name[128], ver[128];
    int type = -1, usb = -1;
    ASSERT_EQ(sim->getDeviceinfo(0, name, ver, &type, &usb), 1);
    // The frame was scripted as a boot loader, yet it comes back as a normal one, with its own
    // name and the version from newver.
    EXPECT_EQ(type, 0) << "normal mode";
    EXPECT_STREQ(name, "Loader");
    EXPECT_STREQ(ver, "3.01");

    // Pieces outside a transfer are not acknowledged.
    sim->writeRawData(0, image.data(), 32);
    EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), 5u);
}

// The full-size image the program sends: 8192 acknowledgements, the last
// piece 31 bytes.
TEST_F(FrameSimulatorTest, FullSizeImageInThirtyTwoBytePieces) {
    auto sim = make("frame usb=5 type=2 bootms=0\n");
    sim->registerVexitraUSBEvent(&window_);
    // 262143 is 8191 * 32 + 31, so with the announcement's own there are 8193 acknowledgements.
    const int n = 262143;
    std::vector<std::uint8_t> image(n);
    // Mixing in the higher bits makes neighbouring 256-byte blocks differ, so a swapped block
    // would be noticed; i alone would repeat every 256 bytes.
    for (int i = 0; i < n; ++i) image[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    sim->firmWareUpdate(5, n);
    for (int written = 0; written < n; written += 32)
        sim->writeRawData(0, image.data() + written, std::min(32, n - written));
    EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), 8193u);
    std::ifstream stored(sim->firmwarePathOf(5), std::ios::binary);
    const std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(stored)),
                                        std::istreambuf_iterator<char>());
    EXPECT_EQ(got, image);
    std::size_t rawLines = 0;
    for (const std::string& line : logLines()) rawLines += line.rfind("writeRawData 0 ", 0) == 0;
    EXPECT_EQ(rawLines, 8192u);
}

// With no bytes to come, the acknowledgement of the announcement is also the last one: an empty
// image is stored and the frame restarts without any writeRawData call.
TEST_F(FrameSimulatorTest, EmptyImageCompletesAtOnce) {
    auto sim = make("frame usb=5 type=2 bootms=5\n");
    sim->registerVexitraUSBEvent(&window_);
    sim->firmWareUpdate(5, 0);
    EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), 1u);
    ASSERT_TRUE(waitUntil([&] { return countOf(vexitra::kMsgUsbConnect) == 3; }));
    EXPECT_TRUE(fs::exists(sim->firmwarePathOf(5)));
    EXPECT_EQ(fs::file_size(sim->firmwarePathOf(5)), 0u);
}

// Who takes a transfer, and which pieces are acknowledged.
TEST_F(FrameSimulatorTest, TransfersGoToBootLoadersAndDirectUpgradeFramesOnly) {
    const std::string direct = "frame usb=3 vid=" + std::to_string(vexitra::kDirectUpgradeVid) +
                               " pid=" + std::to_string(vexitra::kDirectUpgradePid) + "\n";
    auto sim = make("frame usb=1\nframe usb=2 type=2\n" + direct + "frame usb=4 type=2 attached=0\n");
    sim->registerVexitraUSBEvent(&window_);
    struct Case {
        int usb, bytes;
        bool acknowledged;
    };
    const Case cases[] = {
        {1, 100, false},      // a frame running its firmware
        {4, 100, false},      // detached
        {99, 100, false},     // unknown
        {2, -1, false},       // a negative length
        {2, 1 << 30, false},  // far beyond any image
        {3, 100, true},       // the direct-upgrade model
        {2, 100, true},       // a boot loader
    };
    // The cases share one simulator. The refused ones open no transfer, and the last one replaces
    // the transfer of frame 3, so the pieces below go to frame 2.
    for (const Case& c : cases) {
        const std::size_t before = countOf(vexitra::kMsgFirmwareAck);
        EXPECT_EQ(sim->firmWareUpdate(c.usb, c.bytes), 0);
        EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), before + (c.acknowledged ? 1 : 0))
            << c.usb << " " << c.bytes;
    }
    // Pieces the boot loader cannot take stall the transfer.
    unsigned char piece[64] = {};
    const std::size_t before = countOf(vexitra::kMsgFirmwareAck);
    // The buffer holds 64 bytes, so 33 is refused for its length and not for what could be read.
    sim->writeRawData(0, piece, 33);
    sim->writeRawData(0, piece, 0);
    sim->writeRawData(0, piece, -5);
    sim->writeRawData(0, nullptr, 8);
    EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), before);
    // The refused pieces left the transfer open and counted for nothing, so a valid piece is still
    // acknowledged.
    sim->writeRawData(0, piece, 32);
    EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), before + 1);
}

TEST_F(FrameSimulatorTest, WithheldAcknowledgementsStallTheTransfer) {
    auto sim = make("frame usb=1 type=2 ack=0\nframe usb=2 type=2 ack=3\n");
    sim->registerVexitraUSBEvent(&window_);
    unsigned char piece[32] = {};
    sim->firmWareUpdate(1, 64);
    sim->writeRawData(0, piece, 32);
    EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), 0u);

    sim->firmWareUpdate(2, 320);  // a new transfer replaces the stalled one
    // The announcement uses the first of the three acknowledgements and the first two pieces the
    // others; the remaining eight pieces get none.
    for (int i = 0; i < 10; ++i) sim->writeRawData(0, piece, 32);
    EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), 3u);
    sim->firmWareUpdate(2, 32);
    EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), 4u) << "the limit is per transfer";
}

// A frame that leaves mid-transfer ends it; its pieces go nowhere.
TEST_F(FrameSimulatorTest, LeavingTheBusEndsTheTransfer) {
    auto sim = make("frame usb=2 type=2\ndetach at=20 usb=2\nattach at=40 usb=2\n");
    sim->registerVexitraUSBEvent(&window_);
    unsigned char piece[32] = {};
    sim->firmWareUpdate(2, 64);
    ASSERT_TRUE(waitUntil([&] { return countOf(vexitra::kMsgUsbConnect) == 3; }));
    // These two pieces would have completed the 64 bytes. The frame is back on the bus by now, but
    // returning does not revive its transfer, so the one acknowledgement is the announcement's.
    sim->writeRawData(0, piece, 32);
    sim->writeRawData(0, piece, 32);
    EXPECT_EQ(countOf(vexitra::kMsgFirmwareAck), 1u);
    EXPECT_FALSE(fs::exists(sim->firmwarePathOf(2)));
}

TEST_F(FrameSimulatorTest, DefaultSettingRestoresTheBlockAndRestartsTheFrame) {
    auto sim = make("frame usb=7 bootms=10\n");
    sim->registerVexitraUSBEvent(&window_);
    vexitra::TouchParam changed = defaultTouchParam();
    changed.TouchOff = 1;
    changed.RightClickMode = 2;
    sim->setAllTouchParam(7, &changed);
    EXPECT_EQ(sim->setDefaultfirmWareParam(7), 0);
    const vexitra::TouchParam expected = defaultTouchParam();
    // Read before waiting for the restart: the block has to be restored by the time the call
    // returns.
    const std::optional<vexitra::TouchParam> restored = sim->touchParamOf(7);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(std::memcmp(&*restored, &expected, sizeof expected), 0);
    ASSERT_TRUE(waitUntil([&] { return countOf(vexitra::kMsgUsbConnect) == 3; }));
    int type = -1;
    char name[128];
    ASSERT_EQ(sim->getDeviceinfo(0, name, nullptr, &type, nullptr), 1);
    EXPECT_EQ(type, 0) << "back in the mode it was in";
    EXPECT_STREQ(name, "Vexitra/Frame");
}

// The environment picks script, store directory and log.
class SetupFromEnvironmentTest : public FrameSimulatorTest {
protected:
    // The environment belongs to the whole process, so a variable left set would reach later tests
    // in the same run. The fixture's own TearDown is overridden here and has to be called by hand
    // to remove the directory.
    void TearDown() override {
        unsetenv("VEXITRA_SIM");
        unsetenv("VEXITRA_SIM_HOME");
        unsetenv("VEXITRA_SIM_LOG");
        FrameSimulatorTest::TearDown();
    }
};

TEST_F(SetupFromEnvironmentTest, WithoutVariablesTheDemoInTheCurrentDirectory) {
    // Clears what the test run itself may have inherited; TearDown only cleans up after a test.
    unsetenv("VEXITRA_SIM");
    unsetenv("VEXITRA_SIM_HOME");
    unsetenv("VEXITRA_SIM_LOG");
    const SimulatorSetup setup = setupFromEnvironment();
    ASSERT_EQ(setup.script.frames.size(), 1u);
    EXPECT_EQ(setup.script.frames[0].name, "Vexitra/Demo");
    EXPECT_EQ(setup.storePath, "Vexitra.ini");
    EXPECT_EQ(setup.logPath, "");
}

TEST_F(SetupFromEnvironmentTest, UnreadableScriptFallsBackToTheDemoWithOneLine) {
    // The file is never created. Its path has to appear in the error line, so a user can see which
    // script was not read.
    const std::string missing = (dir_ / "nope.sim").string();
    setenv("VEXITRA_SIM", missing.c_str(), 1);
    setenv("VEXITRA_SIM_HOME", dir_.string().c_str(), 1);
    setenv("VEXITRA_SIM_LOG", logPath_.c_str(), 1);
    // Capture starts right before the call and ends right after it, so the newline count sees this
    // call's output.
    testing::internal::CaptureStderr();
    const SimulatorSetup setup = setupFromEnvironment();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(missing), std::string::npos) << err;
    ASSERT_EQ(setup.script.frames.size(), 1u);
    EXPECT_EQ(setup.script.frames[0].name, "Vexitra/Demo");
    EXPECT_EQ(setup.storePath, storePath_);
    EXPECT_EQ(setup.homeDirectory, dir_.string());
    EXPECT_EQ(setup.logPath, logPath_);
}

TEST_F(SetupFromEnvironmentTest, ScriptFileWithABadLineReportsItsNumber) {
    const std::string path = (dir_ / "frames.sim").string();
    // The second line has a key the parser does not know. That line is dropped as a whole, so
    // frame 4 is absent, while the lines around it still count and leave A and B.
    std::ofstream(path) << "frame usb=3 name=A\nframe usb=4 bogus=1\nframe usb=5 name=B\n";
    setenv("VEXITRA_SIM", path.c_str(), 1);
    testing::internal::CaptureStderr();
    const SimulatorSetup setup = setupFromEnvironment();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    EXPECT_NE(err.find("bogus"), std::string::npos) << err;
    ASSERT_EQ(setup.script.frames.size(), 2u);
    EXPECT_EQ(setup.script.frames[1].name, "B");
}

}  // namespace
}  // namespace framesim
