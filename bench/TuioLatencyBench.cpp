// Latency from the library's TUIO callback to the datagram's arrival on
// loopback, through the ring, the polling main loop (10000 polls, then 1 ms
// of sleep) and the publisher. Prints p50, p99 and max over 10000 events.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "devicelib/DeviceLibrary.h"
#include "ip/UdpSocket.h"
#include "platform/Clock.h"
#include "service/TouchService.h"

namespace {

constexpr int kPort = 39334;
constexpr int kEvents = 10000;

int deviceCount() { return 1; }
int hostConfig(int, vexitra::HostConfig* config) {
    config->TuioMode = 1;
    config->TuioPort = kPort;
    std::snprintf(config->TuioAddress, sizeof config->TuioAddress, "127.0.0.1");
    return 1;
}

}  // namespace

int main() {
    UdpReceiveSocket receiver(IpEndpointName("127.0.0.1", kPort));

    vexitra::EntryPoints table;
    table.getUSBConnectCount = &deviceCount;
    table.getHostConfig = &hostConfig;
    vexitra::DeviceLibrary library(table);
    // Every frame gets a fresh millisecond so each move is taken and sent.
    std::uint64_t fakeMs = 1000000;
    vexitra::TouchService service(library, {}, [&fakeMs] { return TUIO::TouchTime::fromMilliseconds(++fakeMs); });
    std::fflush(stdout);
    service.enumerateEndpoints();
    service.startPublishers();

    char buffer[2048];
    IpEndpointName from;
    receiver.ReceiveFrom(from, buffer, sizeof buffer);  // creation bundles
    receiver.ReceiveFrom(from, buffer, sizeof buffer);

    // The main loop as the service runs it, with a way out.
    std::atomic<bool> stop{false};
    std::thread mainLoop([&] {
        int spins = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            service.pollOnce();
            if (++spins == 10000) {
                spins = 0;
                platform::sleepMs(1);
            }
        }
    });

    service.onTuioTouch(vexitra::TouchEvent{kPort, 1, 2, 0.5f, 0.5f, 1, 1});
    receiver.ReceiveFrom(from, buffer, sizeof buffer);

    std::vector<double> micros;
    micros.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        const float x = static_cast<float>(i % 1000) / 1000.0f;
        const auto start = std::chrono::steady_clock::now();
        service.onTuioTouch(vexitra::TouchEvent{kPort, 1, 3, x, 0.5f, 1, 1});
        receiver.ReceiveFrom(from, buffer, sizeof buffer);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        // Some spacing, as touches come at a frame rate, not back to back.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop.store(true);
    mainLoop.join();

    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
    std::printf("callback-to-arrival latency over %d events: p50 %.1f us, p99 %.1f us, max %.1f us\n",
                kEvents, at(0.50), at(0.99), micros.back());
    std::printf("ring drops: %llu\n", static_cast<unsigned long long>(service.ring().droppedCount()));
    return 0;
}
