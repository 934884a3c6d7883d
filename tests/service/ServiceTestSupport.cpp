/*
 * Gives the service tests a frame library they control and a readable view of what is sent. The
 * table of entry points reads one shared FakeLibraryState at each call, so frames replaced between
 * two steps are seen at the next read. ServiceHarness runs the service on that table and collects
 * the datagrams per destination, which describe turns into lines to compare. The state lasts from
 * test to test until it is reset.
 */
#include "ServiceTestSupport.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "osc/OscReceivedElements.h"
#include "service/DeviceSnapshot.h"

namespace servicetest {

namespace {

std::string describeMessage(const osc::ReceivedMessage& message) {
    std::string text = message.AddressPattern();
    for (auto arg = message.ArgumentsBegin(); arg != message.ArgumentsEnd(); ++arg) {
        char value[64];
        // The type is tested before each unchecked read. Strings are cut at 63 characters by the
        // buffer, and other types show just their tag, such as "<T>".
        if (arg->IsString())
            std::snprintf(value, sizeof value, "%s", arg->AsStringUnchecked());
        else if (arg->IsInt32())
            std::snprintf(value, sizeof value, "%d", static_cast<int>(arg->AsInt32Unchecked()));
        else if (arg->IsFloat())
            std::snprintf(value, sizeof value, "%g", static_cast<double>(arg->AsFloatUnchecked()));
        else
            std::snprintf(value, sizeof value, "<%c>", arg->TypeTag());
        text += ' ';
        text += value;
    }
    return text;
}

}  // namespace

// Nested bundles are marked, not opened, and a bundle without elements gives an empty string.
std::string describe(const Datagram& datagram) {
    osc::ReceivedPacket packet(reinterpret_cast<const char*>(datagram.data()),
                               static_cast<osc::osc_bundle_element_size_t>(datagram.size()));
    if (!packet.IsBundle()) return "<not a bundle>";
    osc::ReceivedBundle bundle(packet);
    std::string text;
    for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
        if (!text.empty()) text += " | ";
        text += element->IsBundle() ? "<bundle>" : describeMessage(osc::ReceivedMessage(*element));
    }
    return text;
}

std::vector<std::string> describeAll(const std::vector<Datagram>& datagrams) {
    std::vector<std::string> lines;
    for (const auto& datagram : datagrams) lines.push_back(describe(datagram));
    return lines;
}

// The capture is shared: the publisher owns the sink, while the caller keeps reading what it
// recorded.
std::unique_ptr<TUIO::TuioPublisher> capturingPublisher(const std::shared_ptr<Capture>& capture,
                                                        std::uint64_t uptimeMs,
                                                        const std::string& host, int port) {
    return std::make_unique<TUIO::TuioPublisher>(host, port, std::make_unique<CaptureSink>(capture),
                                                 TUIO::TouchTime::fromMilliseconds(uptimeMs));
}

FakeLibraryState& fakeLibrary() {
    static FakeLibraryState state;
    return state;
}

vexitra::EntryPoints fakeEntryPoints() {
    vexitra::EntryPoints table;
    table.getUSBConnectCount = [] {
        const FakeLibraryState& state = fakeLibrary();
        // A reported count may differ from the frames. With two frames and a count of 3, asking
        // for device 2 fails the range check below and returns 0.
        return state.reportedCount ? *state.reportedCount : static_cast<int>(state.frames.size());
    };
    table.getHostConfig = [](int device, vexitra::HostConfig* config) {
        // Recorded before the checks, so refused calls are listed too.
        fakeLibrary().hostConfigCalls.push_back(device);
        if (device < 0 || device >= static_cast<int>(fakeLibrary().frames.size())) return 0;
        const FakeFrame& frame = fakeLibrary().frames[device];
        if (!frame.filled) return 0;
        *config = frame.config;
        return 1;
    };
    return table;
}

FakeFrame tuioFrame(int tuioMode, std::uint16_t port, const char* address) {
    FakeFrame frame;
    std::memset(&frame.config, 0, sizeof frame.config);
    frame.config.TuioMode = static_cast<std::int8_t>(tuioMode);
    frame.config.TuioPort = port;
    // Copies one byte less than the field holds; the memset above leaves the last one zero, so a
    // long address is cut but still terminated.
    std::strncpy(frame.config.TuioAddress, address, sizeof frame.config.TuioAddress - 1);
    return frame;
}

// The base is built before received and live exist, so the rig must not call this sink factory
// from its constructor.
ServiceHarness::ServiceHarness()
    : ServiceRig(fakeEntryPoints(), [this](const std::string& host, int port) {
          std::shared_ptr<Capture>& capture = received[host + " " + std::to_string(port)];
          if (!capture) capture = std::make_shared<Capture>();
          return std::make_unique<CountingSink>(capture, live);
      }) {}

std::string ServiceHarness::start(std::vector<FakeFrame> frames) {
    fakeLibrary().frames = std::move(frames);
    testing::internal::CaptureStdout();
    startService();
    const std::string out = testing::internal::GetCapturedStdout();
    // Drops what starting sent, so sentTo shows later traffic only.
    clearReceived();
    return out;
}

// Unlike start, this keeps the datagrams; call clearReceived first to see those of the change
// alone.
std::string ServiceHarness::change(std::vector<FakeFrame> frames) {
    fakeLibrary().frames = std::move(frames);
    testing::internal::CaptureStdout();
    reread();
    return testing::internal::GetCapturedStdout();
}

void ServiceHarness::clearReceived() {
    // Empties the captures but keeps the entries, because living sinks still write into them.
    for (auto& entry : received) entry.second->datagrams.clear();
}

std::vector<std::string> ServiceHarness::sentTo(const std::string& destination) const {
    auto it = received.find(destination);
    // A destination never used looks the same as one that received nothing.
    return it == received.end() ? std::vector<std::string>{} : describeAll(it->second->datagrams);
}

// Null without a table or without that key. The table keeps ownership of the endpoint.
const vexitra::TuioEndpoint* ServiceHarness::endpoint(const std::string& key) const {
    const vexitra::EndpointTable* table = service.endpoints();
    if (table == nullptr) return nullptr;
    auto it = table->find(key);
    return it == table->end() ? nullptr : it->second.get();
}

}  // namespace servicetest
