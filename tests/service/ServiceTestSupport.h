#pragma once
// Helpers for the service tests: a datagram sink that keeps what it is given,
// a readable rendering of TUIO bundles, and a fake frame library.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/DeviceRecords.h"
#include "devicelib/DeviceLibrary.h"
#include "devicelib/EntryPoints.h"
#include "service/TouchEvent.h"
#include "service/TouchService.h"
#include "service/tuio/DatagramSink.h"
#include "service/tuio/TuioPublisher.h"
#include "tests/support/ServiceRig.h"

namespace servicetest {

using Datagram = std::vector<unsigned char>;

struct Capture {
    std::vector<Datagram> datagrams;
};

class CaptureSink : public TUIO::DatagramSink {
public:
    explicit CaptureSink(std::shared_ptr<Capture> capture) : capture_(std::move(capture)) {}
    void send(const char* data, std::size_t size) override {
        capture_->datagrams.emplace_back(data, data + size);
    }

private:
    std::shared_ptr<Capture> capture_;
};

// One line per bundle: its messages joined by " | ", each as
// "<address> <args...>" with floats printed "%g".
std::string describe(const Datagram& datagram);
std::vector<std::string> describeAll(const std::vector<Datagram>& datagrams);

// A publisher that records into capture, created at the given uptime.
std::unique_ptr<TUIO::TuioPublisher> capturingPublisher(const std::shared_ptr<Capture>& capture,
                                                        std::uint64_t uptimeMs = 6000000,
                                                        const std::string& host = "127.0.0.1",
                                                        int port = 3333);

// One frame of the publisher at ms, as the service's main loop makes it:
// the touches (endpoint calls), then the cursors left alone stopped, then
// the frame sent.
template <typename Touches>
void publishFrame(TUIO::TuioPublisher& publisher, std::uint64_t ms, Touches touches) {
    publisher.beginFrame(TUIO::TouchTime::fromMilliseconds(ms));
    touches();
    publisher.stopUntouchedCursors();
    publisher.commitFrame();
}

// The fake library's frames: one HostConfig per device; filled == false
// leaves the caller's record untouched.
struct FakeFrame {
    vexitra::HostConfig config{};
    bool filled = true;
};
struct FakeLibraryState {
    std::vector<FakeFrame> frames;
    std::vector<int> hostConfigCalls;  // device argument of each getHostConfig
    std::optional<int> reportedCount;  // the device count reported instead of frames.size()
};
// The table reads from this state; reset it in each test.
FakeLibraryState& fakeLibrary();
vexitra::EntryPoints fakeEntryPoints();
FakeFrame tuioFrame(int tuioMode, std::uint16_t port, const char* address);

// Counts the publishers alive, through their sinks.
// Publishers given up while being started go on the starter's thread.
struct LiveSinks {
    std::atomic<int> count{0};
};

class CountingSink : public CaptureSink {
public:
    CountingSink(std::shared_ptr<Capture> capture, std::shared_ptr<LiveSinks> live)
        : CaptureSink(std::move(capture)), live_(std::move(live)) {
        ++live_->count;
    }
    ~CountingSink() override { --live_->count; }

private:
    std::shared_ptr<LiveSinks> live_;
};

// The service rig on the fake library (reset it before use): what each
// destination ("host port") receives, whichever publisher sent it, and the
// console lines of each step.
class ServiceHarness : public testsupport::ServiceRig {
public:
    ServiceHarness();

    std::map<std::string, std::shared_ptr<Capture>> received;
    std::shared_ptr<LiveSinks> live = std::make_shared<LiveSinks>();

    // Enumerates and starts the publishers; answers the console output.
    std::string start(std::vector<FakeFrame> frames);
    // The frames change; the service reads them, applies what it read and
    // attaches the publishers that brings. Answers the console output.
    std::string change(std::vector<FakeFrame> frames);
    void clearReceived();
    std::vector<std::string> sentTo(const std::string& destination) const;
    const vexitra::TuioEndpoint* endpoint(const std::string& key) const;
};

}  // namespace servicetest
