#pragma once
// Helpers for the service tests: a datagram sink that keeps what it is given,
// a readable rendering of TUIO bundles, and a fake frame library.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/DeviceRecords.h"
#include "devicelib/EntryPoints.h"
#include "service/tuio/DatagramSink.h"
#include "service/tuio/TuioPublisher.h"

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

}  // namespace servicetest
