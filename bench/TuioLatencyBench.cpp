// Latency from the library's TUIO callback to the datagram's arrival on
// loopback, through the ring, the service's own main loop (asleep on the ring
// until the callback wakes it) and the publisher. Prints p50, p99 and max
// over 10000 events. Built natively and for Windows (run under Wine).
//
// Three passes in one run, each with a service of its own: as the service ran
// before it followed device changes (no re-reading), with the frames read
// again every 2 s as it runs now, and a worst case where every reading, every
// 20 ms, finds a frame's address changed, so that the main loop swaps in a
// new table (and starts and retires a publisher) every 20 ms while touches
// come. A fourth pass does the same with a host name that takes 100 ms to
// resolve (a stand-in resolver that waits), which the publishers are made
// off the main loop for. The results come last, one line each, the first as
// before.
//
// Each event is timed until its own frame bundle arrives (matched by fseq).
// The publisher also sends keep-alives as frame time crosses whole seconds;
// reading "the next datagram" instead would take a queued keep-alive for the
// answer and from then on time every event against its predecessor's bundle.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/Percentiles.h"
#include "bench/TimedMoves.h"
#include "devicelib/DeviceLibrary.h"
#include "ip/UdpSocket.h"
#include "osc/OscReceivedElements.h"
#include "service/TouchService.h"
#include "service/devices/DeviceWatcher.h"

namespace {

constexpr int kPort = 39334;
constexpr int kEvents = 10000;

constexpr int kChurnPort = 39399;

int deviceCount() { return 1; }
int hostConfig(int, vexitra::HostConfig* config) {
    config->TuioMode = 1;
    config->TuioPort = kPort;
    std::snprintf(config->TuioAddress, sizeof config->TuioAddress, "127.0.0.1");
    return 1;
}

// The worst case: a second frame whose address changes at every reading.
std::atomic<int> g_readings{0};
int churningCount() {
    g_readings.fetch_add(1, std::memory_order_relaxed);
    return 2;
}
int churningHostConfig(int index, vexitra::HostConfig* config) {
    if (index == 0) return hostConfig(index, config);
    config->TuioMode = 1;
    config->TuioPort = kChurnPort;
    std::snprintf(config->TuioAddress, sizeof config->TuioAddress, "127.0.0.%d",
                  1 + g_readings.load(std::memory_order_relaxed) % 2);
    return 1;
}
int slowNameHostConfig(int index, vexitra::HostConfig* config) {
    if (index == 0) return hostConfig(index, config);
    config->TuioMode = 1;
    config->TuioPort = kChurnPort;
    std::snprintf(config->TuioAddress, sizeof config->TuioAddress, "slow-%d.example",
                  g_readings.load(std::memory_order_relaxed) % 2);
    return 1;
}

constexpr auto kSlowLookup = std::chrono::milliseconds(100);

// Real UDP publishers; a "slow-" name waits as a slow name server would,
// then stands for the loopback address.
std::unique_ptr<TUIO::TuioPublisher> publisherWithSlowNames(const std::string& host, int port) {
    if (host.rfind("slow-", 0) != 0) return TUIO::TuioPublisher::create(host, port);
    std::this_thread::sleep_for(kSlowLookup);
    return TUIO::TuioPublisher::create("127.0.0.1", port);
}

// Reads datagrams until the cursor frame bundle numbered fseq arrives; other
// datagrams (keep-alives of either profile) are passed over.
void awaitFrame(UdpReceiveSocket& receiver, std::int32_t fseq) {
    char buffer[2048];
    IpEndpointName from;
    for (;;) {
        const std::size_t size = receiver.ReceiveFrom(from, buffer, sizeof buffer);
        osc::ReceivedPacket packet(buffer, static_cast<osc::osc_bundle_element_size_t>(size));
        if (!packet.IsBundle()) continue;
        osc::ReceivedBundle bundle(packet);
        bool cursorProfile = false;
        bool hasSet = false;
        std::int32_t number = -2;
        for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
            osc::ReceivedMessage message(*element);
            cursorProfile = std::strcmp(message.AddressPattern(), "/tuio/2Dcur") == 0;
            auto arg = message.ArgumentsBegin();
            const char* command = arg->AsString();
            if (std::strcmp(command, "set") == 0) hasSet = true;
            if (std::strcmp(command, "fseq") == 0) number = (++arg)->AsInt32();
        }
        if (cursorProfile && number == fseq && hasSet) return;
    }
}

enum class Rereading { Off, Every2s, SwapEvery20ms, SlowNameEvery20ms };

struct Figures {
    double p50, p99, max;
    std::uint64_t drops;
    std::uint64_t readings;
};

Figures measure(UdpReceiveSocket& receiver, Rereading mode) {
    vexitra::EntryPoints table;
    const bool churning = mode == Rereading::SwapEvery20ms || mode == Rereading::SlowNameEvery20ms;
    table.getUSBConnectCount = churning ? &churningCount : &deviceCount;
    table.getHostConfig = mode == Rereading::SwapEvery20ms       ? &churningHostConfig
                          : mode == Rereading::SlowNameEvery20ms ? &slowNameHostConfig
                                                                 : &hostConfig;
    vexitra::DeviceLibrary library(table);
    // Every frame gets a fresh millisecond so each move is taken and sent.
    std::uint64_t fakeMs = 1000000;
    vexitra::TouchService service(library, &publisherWithSlowNames,
                                  [&fakeMs] { return TUIO::TouchTime::fromMilliseconds(++fakeMs); });
    std::fflush(stdout);
    service.enumerateEndpoints();
    service.startPublishers();

    std::unique_ptr<vexitra::DeviceWatcher> watcher;
    if (mode != Rereading::Off) {
        vexitra::RereadSchedule::Timing timing;
        if (churning) timing.periodMs = 20;
        watcher = std::make_unique<vexitra::DeviceWatcher>(
            [&library] { return vexitra::readDeviceSnapshot(library); },
            [&service](vexitra::DeviceSnapshot s) { service.offerDevices(std::move(s)); },
            service.deviceSnapshot(), timing);
        watcher->start();
    }

    // The main loop as the service runs it, with a way out.
    std::atomic<bool> stop{false};
    std::thread mainLoop([&] { service.runMainLoopUntil(stop); });

    service.onTuioTouch(vexitra::TouchEvent{kPort, 1, 2, 0.5f, 0.5f, 1, 1});
    awaitFrame(receiver, 0);

    const std::vector<double> micros =
        bench::timeMoves(service, kPort, kEvents, [&](int i) { awaitFrame(receiver, i + 1); });
    const std::uint64_t readings = watcher ? watcher->readings() : 0;
    watcher.reset();
    stop.store(true);
    service.wakeMainLoop();
    mainLoop.join();

    return Figures{bench::percentileOfSorted(micros, 0.50), bench::percentileOfSorted(micros, 0.99),
                   bench::percentileOfSorted(micros, 1.0), service.ring().droppedCount(), readings};
}

}  // namespace

int main() {
    UdpReceiveSocket receiver(IpEndpointName("127.0.0.1", kPort));
    const Figures off = measure(receiver, Rereading::Off);
    const Figures periodic = measure(receiver, Rereading::Every2s);
    const Figures churn = measure(receiver, Rereading::SwapEvery20ms);
    const Figures slow = measure(receiver, Rereading::SlowNameEvery20ms);
    std::fflush(stdout);

    std::printf("callback-to-arrival latency over %d events: p50 %.1f us, p99 %.1f us, max %.1f us\n",
                kEvents, off.p50, off.p99, off.max);
    std::printf("ring drops: %llu\n", static_cast<unsigned long long>(off.drops));
    std::printf("with re-reading every 2 s: p50 %.1f us, p99 %.1f us, max %.1f us, ring drops %llu,"
                " %llu readings; p50 ratio %.2f\n",
                periodic.p50, periodic.p99, periodic.max,
                static_cast<unsigned long long>(periodic.drops),
                static_cast<unsigned long long>(periodic.readings), periodic.p50 / off.p50);
    std::printf("with a new table every 20 ms: p50 %.1f us, p99 %.1f us, max %.1f us, ring drops %llu,"
                " %llu readings; p50 ratio %.2f\n",
                churn.p50, churn.p99, churn.max, static_cast<unsigned long long>(churn.drops),
                static_cast<unsigned long long>(churn.readings), churn.p50 / off.p50);
    std::printf("with a new table every 20 ms and a host name taking %d ms: p50 %.1f us, p99 %.1f us,"
                " max %.1f us, ring drops %llu, %llu readings; p50 ratio %.2f, p99 ratio %.2f\n",
                static_cast<int>(kSlowLookup.count()), slow.p50, slow.p99, slow.max,
                static_cast<unsigned long long>(slow.drops), static_cast<unsigned long long>(slow.readings),
                slow.p50 / off.p50, slow.p99 / off.p99);
    return 0;
}
