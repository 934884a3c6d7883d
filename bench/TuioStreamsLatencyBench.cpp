// Latency from the library's TUIO callback to the datagram's arrival on
// loopback for the streams of --tuio-version and --tuio-copy, in one run:
// TUIO 1.1 as the service sends it without options, TUIO 2.0 instead of it,
// and 1.1 with four copies (to other loopback addresses, each read by a
// socket of its own). Each pass has a service of its own with its main loop
// asleep on the ring; every event is timed until its own frame arrives at
// the main destination (1.1: by fseq; 2.0: by frame id), so keep-alives on
// the way are passed over. Prints p50, p99 and max of each and the p50
// ratios to plain 1.1. Built natively and for Windows (run under Wine).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "bench/Percentiles.h"
#include "bench/TimedMoves.h"
#include "devicelib/DeviceLibrary.h"
#include "ip/UdpSocket.h"
#include "osc/OscReceivedElements.h"
#include "service/TouchService.h"
#include "service/TuioOutputs.h"

namespace {

constexpr int kPort = 39337;
constexpr int kEvents = 5000;
const char* const kCopies[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};

int deviceCount() { return 1; }
int hostConfig(int, vexitra::HostConfig* config) {
    config->TuioMode = 1;
    config->TuioPort = kPort;
    config->ResolutionX = 1920;
    config->ResolutionY = 1080;
    std::snprintf(config->TuioAddress, sizeof config->TuioAddress, "127.0.0.1");
    return 1;
}

// The frame number of a frame datagram that moved a cursor: the 1.1 "fseq"
// of a bundle with a "set", or the 2.0 frame id of a bundle with a pointer.
// -2 for anything else.
std::int32_t movedFrame(const char* data, std::size_t size) {
    osc::ReceivedPacket packet(data, static_cast<osc::osc_bundle_element_size_t>(size));
    if (!packet.IsBundle()) return -2;
    osc::ReceivedBundle bundle(packet);
    std::int32_t number = -2;
    bool moved = false;
    for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
        osc::ReceivedMessage message(*element);
        auto arg = message.ArgumentsBegin();
        if (std::strcmp(message.AddressPattern(), "/tuio2/frm") == 0) number = arg->AsInt32();
        if (std::strcmp(message.AddressPattern(), "/tuio2/ptr") == 0) moved = true;
        if (std::strcmp(message.AddressPattern(), "/tuio/2Dcur") == 0) {
            const char* command = arg->AsString();
            if (std::strcmp(command, "set") == 0) moved = true;
            if (std::strcmp(command, "fseq") == 0) number = (++arg)->AsInt32();
        }
    }
    return moved ? number : -2;
}

void awaitFrame(UdpReceiveSocket& receiver, std::int32_t number) {
    char buffer[2048];
    IpEndpointName from;
    while (movedFrame(buffer, receiver.ReceiveFrom(from, buffer, sizeof buffer)) != number) {
    }
}

struct Figures {
    double p50, p99, max;
};

Figures measure(UdpReceiveSocket& receiver, vexitra::TuioVersion version, int copies) {
    vexitra::EntryPoints table;
    table.getUSBConnectCount = &deviceCount;
    table.getHostConfig = &hostConfig;
    vexitra::DeviceLibrary library(table);
    vexitra::ServiceOptions options;
    options.tuioVersion = version;
    for (int i = 0; i < copies; ++i) options.tuioCopies.push_back(kCopies[i]);
    const bool plain = version == vexitra::TuioVersion::V1_1 && copies == 0;
    vexitra::TuioOutputs outputs(options);
    std::uint64_t fakeMs = 1000000;
    vexitra::TouchService service(library, plain ? vexitra::TouchService::PublisherFactory{} : outputs.factory(),
                                  [&fakeMs] { return TUIO::TouchTime::fromMilliseconds(++fakeMs); });
    outputs.setService(&service);
    service.enumerateEndpoints();
    service.startPublishers();

    std::atomic<bool> stop{false};
    std::thread mainLoop([&] { service.runMainLoopUntil(stop); });

    // 1.1 frames count from 0, 2.0 frames from 2 (the start frame is 1).
    const std::int32_t first = version == vexitra::TuioVersion::V2_0 ? 2 : 0;
    service.onTuioTouch(vexitra::TouchEvent{kPort, 1, 2, 0.5f, 0.5f, 1, 1});
    awaitFrame(receiver, first);
    const std::vector<double> micros =
        bench::timeMoves(service, kPort, kEvents, [&](int i) { awaitFrame(receiver, first + i + 1); });
    stop.store(true);
    service.wakeMainLoop();
    mainLoop.join();
    return Figures{bench::percentileOfSorted(micros, 0.50), bench::percentileOfSorted(micros, 0.99),
                   bench::percentileOfSorted(micros, 1.0)};
}

}  // namespace

int main() {
    UdpReceiveSocket receiver(IpEndpointName("127.0.0.1", kPort));
    // The copies are read too, so that they cost what a reachable copy costs.
    std::vector<std::unique_ptr<UdpReceiveSocket>> copyReceivers;
    // Wine binds only to the addresses of its interfaces; its copies then go
    // to nobody, which costs the sender the same.
    for (const char* address : kCopies) {
        try {
            copyReceivers.emplace_back(new UdpReceiveSocket(IpEndpointName(address, kPort)));
        } catch (const std::exception&) {
            std::printf("copy receiver %s:%d cannot be bound; its copies go unread\n", address, kPort);
        }
    }
    std::atomic<bool> draining{true};
    std::vector<std::thread> drains;
    for (auto& socket : copyReceivers) {
        UdpReceiveSocket* s = socket.get();
        drains.emplace_back([s, &draining] {
            char buffer[2048];
            IpEndpointName from;
            while (draining.load()) s->ReceiveFrom(from, buffer, sizeof buffer);
        });
    }
    const Figures v11 = measure(receiver, vexitra::TuioVersion::V1_1, 0);
    const Figures v20 = measure(receiver, vexitra::TuioVersion::V2_0, 0);
    const Figures copies = measure(receiver, vexitra::TuioVersion::V1_1, 4);
    std::fflush(stdout);
    std::printf("TUIO 1.1: p50 %.1f us, p99 %.1f us, max %.1f us over %d events\n", v11.p50, v11.p99, v11.max,
                kEvents);
    std::printf("TUIO 2.0: p50 %.1f us, p99 %.1f us, max %.1f us; p50 ratio to 1.1 %.2f\n", v20.p50, v20.p99,
                v20.max, v20.p50 / v11.p50);
    std::printf("TUIO 1.1 with 4 copies: p50 %.1f us, p99 %.1f us, max %.1f us; p50 ratio to none %.2f\n",
                copies.p50, copies.p99, copies.max, copies.p50 / v11.p50);
    // The drain threads wait in a receive; the process ends with them.
    std::fflush(stdout);
    std::_Exit(0);
}
