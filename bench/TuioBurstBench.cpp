// How much the service takes without losing a touch: a frame of forty
// touches arrives every 5 ms for 10 s, each frame's forty callbacks back to
// back, as the library reports them, through the service's own main loop and
// real UDP publisher to a receiver on loopback. Twice a second an extra burst
// of whole forty-touch frames, delivered back to back right behind a regular
// frame, probes the longest burst the service takes without a drop (a binary
// search over the burst size). Prints the drops of the steady load and the
// longest burst. Built natively and for Windows (run under Wine).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "devicelib/DeviceLibrary.h"
#include "ip/UdpSocket.h"
#include "service/TouchService.h"

namespace {

constexpr int kPort = 39336;
constexpr int kFingers = 40;
constexpr auto kFramePeriod = std::chrono::milliseconds(5);
constexpr auto kRunTime = std::chrono::seconds(10);
constexpr auto kProbePeriod = std::chrono::milliseconds(500);
// Bursts are probed between one frame and this many frames back to back.
constexpr int kMaxBurstFrames = 100;

int deviceCount() { return 1; }
int hostConfig(int, vexitra::HostConfig* config) {
    config->TuioMode = 1;
    config->TuioPort = kPort;
    std::snprintf(config->TuioAddress, sizeof config->TuioAddress, "127.0.0.1");
    return 1;
}

// One frame of the hand: the fingers go down in the first frame and then
// move, the first callback opens the frame and the last one commits it.
void deliverFrame(vexitra::TouchService& service, long frame) {
    for (int i = 1; i <= kFingers; ++i) {
        vexitra::TouchEvent e;
        e.endpointKey = kPort;
        e.touchId = i;
        e.eventType = frame == 0 ? 2 : 3;
        e.x = 0.02f * static_cast<float>(i);
        e.y = static_cast<float>(frame % 1000) / 1000.0f;
        e.beginFrame = i == 1 ? 1 : 0;
        e.commitFrame = i == kFingers ? 1 : 0;
        service.onTuioTouch(e);
    }
}

void waitUntilDrained(const vexitra::TouchService& service) {
    while (!service.ring().empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

int main() {
    UdpReceiveSocket receiver(IpEndpointName("127.0.0.1", kPort));
    std::atomic<bool> receiving{true};
    std::atomic<std::uint64_t> datagrams{0};
    std::thread receiverThread([&] {
        char buffer[2048];
        IpEndpointName from;
        while (receiving.load()) {
            receiver.ReceiveFrom(from, buffer, sizeof buffer);
            datagrams.fetch_add(1);
        }
    });

    vexitra::EntryPoints table;
    table.getUSBConnectCount = &deviceCount;
    table.getHostConfig = &hostConfig;
    vexitra::DeviceLibrary library(table);
    vexitra::TouchService service(library);
    std::fflush(stdout);
    service.enumerateEndpoints();
    service.startPublishers();

    std::atomic<bool> stop{false};
    std::thread mainLoop([&] { service.runMainLoopUntil(stop); });

    long frames = 0;
    std::uint64_t steadyDrops = 0;
    int longestGood = 0;                  // frames in the longest burst taken whole
    int shortestBad = kMaxBurstFrames + 1;  // frames in the shortest burst that lost events
    int probes = 0;

    const auto start = std::chrono::steady_clock::now();
    auto nextFrame = start;
    auto nextProbe = start + kProbePeriod;
    while (std::chrono::steady_clock::now() - start < kRunTime) {
        std::this_thread::sleep_until(nextFrame);
        nextFrame += kFramePeriod;
        const std::uint64_t before = service.ring().droppedCount();
        deliverFrame(service, frames++);
        const bool probe = std::chrono::steady_clock::now() >= nextProbe && longestGood + 1 < shortestBad;
        if (!probe) {
            steadyDrops += service.ring().droppedCount() - before;
            continue;
        }
        nextProbe += kProbePeriod;
        ++probes;
        const int size = (longestGood + shortestBad) / 2;
        for (int k = 0; k < size; ++k) deliverFrame(service, frames++);
        if (service.ring().droppedCount() == before)
            longestGood = size;
        else
            shortestBad = size;
        // The regular frames resume once the burst is through, as after a
        // real stall of the frame's reports.
        waitUntilDrained(service);
        nextFrame = std::chrono::steady_clock::now();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    waitUntilDrained(service);
    stop.store(true);
    service.wakeMainLoop();
    mainLoop.join();

    // The receiver leaves after one more datagram.
    receiving.store(false);
    UdpTransmitSocket(IpEndpointName("127.0.0.1", kPort)).Send("x", 1);
    receiverThread.join();

    std::printf("40-touch frames every 5 ms for %.1f s: %ld frames (%ld events), steady drops %llu,"
                " datagrams received %llu\n",
                seconds, frames, frames * kFingers, static_cast<unsigned long long>(steadyDrops),
                static_cast<unsigned long long>(datagrams.load()));
    std::printf("longest burst without a drop: %d frames of 40 (%d events) back to back",
                longestGood + 1, (longestGood + 1) * kFingers);
    if (shortestBad <= kMaxBurstFrames)
        std::printf("; %d frames (%d events) lost some", shortestBad + 1, (shortestBad + 1) * kFingers);
    else
        std::printf(" (the most probed)");
    std::printf(" [%d probes, ring of %u slots]\n", probes, static_cast<unsigned>(vexitra::TouchEventRing::kSlots));
    std::printf("ring drops: %llu\n", static_cast<unsigned long long>(service.ring().droppedCount()));
    return 0;
}
