// Latency from the library's TUIO callback to the arrival of the frame's
// bundle, over UDP and over WebSocket, on loopback, through the service's own
// main loop, publisher and WebSocket hub. 10000 events per run, p50 and p99:
//   - UDP alone, as the service runs without --websocket;
//   - with --websocket and no client, 1 client and 32 clients (one of them
//     measured, the others read in batches on a thread of their own).
// The measured client waits the way the UDP receiver does: a thread of its
// own blocked in its receive call, so that both sides pay the same wake-up.
// Each WebSocket case runs twice: as configured by default (the touch path
// writes to up to HubLimits::directWriteClients clients while the hub sleeps,
// the hub's writer thread to more), and with the other way of writing.
// The goals are ratios within one run: the WebSocket p50 within 1.5 times
// the UDP p50, and the UDP p50 with 32 clients within 10 % of the UDP p50
// with none. Built natively and for Windows (run under Wine).
//
//   websocket_latency_bench [events [setup]]   (setup: the number of one line, from 0)
//   websocket_latency_bench --calls   (what single socket calls cost)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/Percentiles.h"
#include "devicelib/DeviceLibrary.h"
#include "ip/UdpSocket.h"
#include "osc/OscReceivedElements.h"
#include "platform/SocketPoller.h"
#include "platform/TcpSocket.h"
#include "service/TouchService.h"
#include "service/websocket/WebSocketHub.h"
#include "service/websocket/WebSocketPublisher.h"

namespace {

using Clock = std::chrono::steady_clock;

int g_port = 0;
int deviceCount() { return 1; }
int hostConfig(int, vexitra::HostConfig* config) {
    config->TuioMode = 1;
    config->TuioPort = static_cast<std::uint16_t>(g_port);
    std::snprintf(config->TuioAddress, sizeof config->TuioAddress, "127.0.0.1");
    return 1;
}

// The fseq of a cursor frame bundle with a "set"; -2 for anything else.
std::int32_t frameNumber(const char* data, std::size_t size) {
    try {
        osc::ReceivedPacket packet(data, size);
        if (!packet.IsBundle()) return -2;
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
        return cursorProfile && hasSet ? number : -2;
    } catch (const std::exception&) {
        return -2;
    }
}

// Arrival times by frame number, written by one receiving thread.
struct Arrivals {
    explicit Arrivals(int events) : at(static_cast<std::size_t>(events) + 2) {}
    void mark(std::int32_t fseq) {
        if (fseq < 0 || static_cast<std::size_t>(fseq) >= at.size()) return;
        at[static_cast<std::size_t>(fseq)] = Clock::now();
        latest.store(fseq, std::memory_order_release);
    }
    std::vector<Clock::time_point> at;
    std::atomic<std::int32_t> latest{-1};
};

// A WebSocket client reading server frames off its connection: a blocking
// one for the measured client, a non-blocking one for those read in batches.
class Client {
public:
    Client(int port, platform::Waiting waiting) {
        int error = 0;
        connection_ = platform::TcpConnection::connect("127.0.0.1", port, error, waiting);
        if (!connection_) {
            std::fprintf(stderr, "connect failed: %d\n", error);
            std::exit(1);
        }
        const std::string request =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
        std::size_t sent = 0;
        connection_->send(request.data(), request.size(), sent);
        waiting_ = waiting;
    }
    platform::NativeSocket socket() const { return connection_->native(); }

    // Reads what is there (a blocking connection: waits for something, then
    // takes what came); calls onMessage for each complete message. False
    // once the connection has ended.
    template <typename F>
    bool pump(F onMessage) {
        char buffer[65536];
        for (;;) {
            std::size_t got = 0;
            const platform::IoStatus status = connection_->receive(buffer, sizeof buffer, got);
            if (status == platform::IoStatus::WouldBlock) return true;
            if (status != platform::IoStatus::Done) return false;
            pending_.insert(pending_.end(), buffer, buffer + got);
            parse(onMessage);
            if (waiting_ == platform::Waiting::Yes) return true;
        }
    }

private:
    template <typename F>
    void parse(F onMessage) {
        std::size_t at = 0;
        if (!headDone_) {
            const std::string text(pending_.begin(), pending_.end());
            const std::size_t end = text.find("\r\n\r\n");
            if (end == std::string::npos) return;
            at = end + 4;
            headDone_ = true;
        }
        for (;;) {
            if (pending_.size() - at < 2) break;
            const auto* p = reinterpret_cast<const unsigned char*>(pending_.data() + at);
            std::uint64_t length = p[1] & 0x7F;
            std::size_t header = 2;
            if (length == 126) {
                if (pending_.size() - at < 4) break;
                length = (std::uint64_t{p[2]} << 8) | p[3];
                header = 4;
            } else if (length == 127) {
                if (pending_.size() - at < 10) break;
                length = 0;
                for (int i = 0; i < 8; ++i) length = (length << 8) | p[2 + i];
                header = 10;
            }
            if (pending_.size() - at < header + length) break;
            onMessage(pending_.data() + at + header, static_cast<std::size_t>(length));
            at += header + static_cast<std::size_t>(length);
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    std::unique_ptr<platform::TcpConnection> connection_;
    platform::Waiting waiting_ = platform::Waiting::No;
    std::vector<char> pending_;
    bool headDone_ = false;
};

struct Figures {
    double udp50, udp99, ws50, ws99;
};

// One run on its own port: the service with or without the hub, and clients.
Figures run(int port, bool webSocket, int clients, std::size_t directWriteClients, int events) {
    g_port = port;
    UdpReceiveSocket receiver(IpEndpointName("127.0.0.1", port));

    std::unique_ptr<vexitra::websocket::WebSocketHub> hub;
    vexitra::TouchService::PublisherFactory factory;
    if (webSocket) {
        vexitra::websocket::HubLimits limits;
        limits.directWriteClients = directWriteClients;
        hub = std::make_unique<vexitra::websocket::WebSocketHub>("127.0.0.1", limits,
                                                                 [](const std::string&) {});
        factory = vexitra::websocket::publisherFactory(*hub);
    }
    vexitra::EntryPoints table;
    table.getUSBConnectCount = &deviceCount;
    table.getHostConfig = &hostConfig;
    vexitra::DeviceLibrary library(table);
    std::uint64_t fakeMs = 1000000;
    auto owned = std::make_unique<vexitra::TouchService>(
        library, factory, [&fakeMs] { return TUIO::TouchTime::fromMilliseconds(++fakeMs); });
    vexitra::TouchService& service = *owned;
    service.enumerateEndpoints();
    service.startPublishers();

    std::vector<std::unique_ptr<Client>> all;
    for (int i = 0; i < clients; ++i)
        all.push_back(std::make_unique<Client>(
            port, i == 0 ? platform::Waiting::Yes : platform::Waiting::No));

    Arrivals udp(events), ws(events);
    std::atomic<bool> stop{false};
    std::thread udpThread([&] {
        char buffer[2048];
        IpEndpointName from;
        while (!stop.load()) {
            const std::size_t size = receiver.ReceiveFrom(from, buffer, sizeof buffer);
            udp.mark(frameNumber(buffer, size));
        }
    });
    // The measured client has a thread of its own, like a page would, and
    // sleeps in its receive as the UDP receiver does, until the service
    // closes the connection.
    std::thread measured;
    if (clients > 0)
        measured = std::thread([&] {
            while (all[0]->pump([&](const char* data, std::size_t size) {
                ws.mark(frameNumber(data, size));
            })) {
            }
        });
    // The others share one thread and read in batches, every few
    // milliseconds, as a busy page would: they load the service with their
    // connections, and the benchmark's own reading (the dearest part under
    // Wine) stays small.
    auto serve = [&stop](std::vector<Client*> mine) {
        platform::SocketPoller poller;
        std::vector<platform::PollItem> items(mine.size());
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (std::size_t i = 0; i < mine.size(); ++i) {
                items[i].socket = mine[i]->socket();
                items[i].wantRead = true;
            }
            poller.wait(items, 50);
            for (std::size_t i = 0; i < mine.size(); ++i)
                if (items[i].readable) mine[i]->pump([](const char*, std::size_t) {});
        }
    };
    std::thread others;
    if (clients > 1) {
        std::vector<Client*> mine;
        for (int i = 1; i < clients; ++i) mine.push_back(all[static_cast<std::size_t>(i)].get());
        others = std::thread(serve, mine);
    }

    std::atomic<bool> loopStop{false};
    std::thread mainLoop([&] { service.runMainLoopUntil(loopStop); });

    auto awaitFrame = [&](std::int32_t fseq) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (udp.latest.load(std::memory_order_acquire) < fseq ||
               (clients > 0 && ws.latest.load(std::memory_order_acquire) < fseq)) {
            if (Clock::now() > deadline) {
                std::fprintf(stderr, "frame %d did not arrive\n", fseq);
                std::exit(1);
            }
            // A short sleep rather than a spin: the machine has few cores,
            // and the threads measured need them.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    };
    // The clients are in once the first frame reaches them all.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    service.onTuioTouch(vexitra::TouchEvent{port, 1, 2, 0.5f, 0.5f, 1, 1});
    awaitFrame(0);

    std::vector<double> udpMicros, wsMicros;
    for (int i = 0; i < events; ++i) {
        const float x = static_cast<float>(i % 1000) / 1000.0f;
        const auto start = Clock::now();
        service.onTuioTouch(vexitra::TouchEvent{port, 1, 3, x, 0.5f, 1, 1});
        awaitFrame(i + 1);
        udpMicros.push_back(
            std::chrono::duration<double, std::micro>(udp.at[static_cast<std::size_t>(i + 1)] - start)
                .count());
        if (clients > 0)
            wsMicros.push_back(std::chrono::duration<double, std::micro>(
                                   ws.at[static_cast<std::size_t>(i + 1)] - start)
                                   .count());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    loopStop.store(true);
    service.wakeMainLoop();
    mainLoop.join();
    stop.store(true);
    // A last datagram frees the UDP thread from its blocking receive; the
    // hub closing its connections frees the measured client.
    UdpTransmitSocket(IpEndpointName("127.0.0.1", port)).Send("x", 1);
    udpThread.join();
    owned.reset();
    hub.reset();
    if (measured.joinable()) measured.join();
    if (others.joinable()) others.join();
    return Figures{bench::percentile(udpMicros, 0.5), bench::percentile(udpMicros, 0.99),
                   bench::percentile(wsMicros, 0.5), bench::percentile(wsMicros, 0.99)};
}

}  // namespace

// What the pieces cost on this system (under Wine, each socket call is a
// round trip to the Wine server): single calls, averaged, and the wake-up of
// a thread that sleeps in each way of waiting, p50.
void measureCalls() {
    constexpr int kCalls = 2000;
    const int port = 39350;
    auto perCall = [](Clock::time_point start, int n) {
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / n;
    };
    int error = 0;
    std::unique_ptr<platform::TcpListener> listener =
        platform::TcpListener::open("127.0.0.1", port, error);
    std::unique_ptr<platform::TcpConnection> client =
        platform::TcpConnection::connect("127.0.0.1", port, error);
    std::unique_ptr<platform::TcpConnection> server;
    while (listener && client && !server) server = listener->accept(64 * 1024);
    // A second connection whose client blocks in its receive, as the UDP
    // receiver does.
    std::unique_ptr<platform::TcpConnection> waitingClient =
        platform::TcpConnection::connect("127.0.0.1", port, error, platform::Waiting::Yes);
    std::unique_ptr<platform::TcpConnection> waitingServer;
    while (listener && waitingClient && !waitingServer)
        waitingServer = listener->accept(64 * 1024);
    if (!server || !waitingServer) {
        std::fprintf(stderr, "no connection: %d\n", error);
        return;
    }
    char message[100] = {};
    char buffer[65536];
    std::size_t moved = 0;

    UdpTransmitSocket udpOut(IpEndpointName("127.0.0.1", port + 1));
    UdpReceiveSocket udpIn(IpEndpointName("127.0.0.1", port + 1));
    IpEndpointName from;
    double udpSend = 0;
    Clock::time_point start;
    for (int i = 0; i < kCalls; ++i) {
        // One at a time: the receive buffer holds only so many.
        start = Clock::now();
        udpOut.Send(message, sizeof message);
        udpSend += perCall(start, kCalls);
        udpIn.ReceiveFrom(from, buffer, sizeof buffer);
    }

    double tcpSend = 0, tcpReceive = 0;
    for (int i = 0; i < kCalls; i += 100) {
        start = Clock::now();
        for (int k = 0; k < 100; ++k) server->send(message, sizeof message, moved);
        tcpSend += perCall(start, kCalls);
        while (client->receive(buffer, sizeof buffer, moved) == platform::IoStatus::Done) {
        }
    }
    for (int i = 0; i < kCalls; ++i) {
        server->send(message, sizeof message, moved);
        std::this_thread::sleep_for(std::chrono::microseconds(1));
        start = Clock::now();
        client->receive(buffer, sizeof message, moved);
        tcpReceive += perCall(start, kCalls);
    }
    start = Clock::now();
    for (int i = 0; i < kCalls; ++i) client->receive(buffer, sizeof buffer, moved);
    const double tcpEmpty = perCall(start, kCalls);

    platform::SocketPoller poller;
    std::vector<platform::PollItem> items(1);
    items[0].socket = client->native();
    items[0].wantRead = true;
    start = Clock::now();
    for (int i = 0; i < kCalls; ++i) poller.wait(items, 0);
    const double pollIdle = perCall(start, kCalls);
    start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        poller.wake();
        poller.wait(items, 0);
    }
    const double wakeAndWait = perCall(start, kCalls);

    std::printf("per call: UDP send %.1f us, TCP send %.1f us, TCP receive %.1f us "
                "(nothing there: %.1f us), poll of one idle socket %.1f us, "
                "wake + poll %.1f us\n",
                udpSend, tcpSend, tcpReceive, tcpEmpty, pollIdle, wakeAndWait);

    // The least a bundle for 32 clients costs: one send on each connection,
    // against the one datagram it costs over UDP.
    constexpr int kFanOut = 32;
    constexpr int kFanOutRounds = 200;
    std::vector<std::unique_ptr<platform::TcpConnection>> readers, writers;
    for (int i = 0; i < kFanOut; ++i) {
        readers.push_back(platform::TcpConnection::connect("127.0.0.1", port, error));
        std::unique_ptr<platform::TcpConnection> accepted;
        while (readers.back() && !accepted) accepted = listener->accept(64 * 1024);
        writers.push_back(std::move(accepted));
        if (!readers.back() || !writers.back()) {
            std::fprintf(stderr, "no connection for the fan-out: %d\n", error);
            return;
        }
    }
    double fanOut = 0;
    for (int r = 0; r < kFanOutRounds; ++r) {
        start = Clock::now();
        for (auto& writer : writers) writer->send(message, sizeof message, moved);
        fanOut += perCall(start, kFanOutRounds);
        for (auto& reader : readers) reader->receive(buffer, sizeof buffer, moved);
    }
    std::printf("one message to %d TCP connections: %.1f us (one UDP datagram: %.1f us)\n",
                kFanOut, fanOut, udpSend);

    // Wake-ups across threads: a sender stamps, a sleeper stamps on return.
    // Rounds in which the sleeper was not yet in its call when the sender
    // stamped (a loaded machine, Wine's coarse sleeps) are not counted.
    constexpr int kRounds = 500;
    auto crossThread = [&](auto sleep, auto ring) {
        std::vector<double> micros;
        std::atomic<int> round{-1};
        std::atomic<bool> awake{false};
        std::atomic<Clock::time_point> sent{Clock::time_point{}};
        std::thread sleeper([&] {
            for (int r = 0; r < kRounds; ++r) {
                while (round.load() < r) std::this_thread::sleep_for(std::chrono::microseconds(20));
                const Clock::time_point entered = Clock::now();
                sleep();
                const Clock::time_point back = Clock::now();
                const Clock::time_point stamped = sent.load();
                if (entered < stamped)
                    micros.push_back(std::chrono::duration<double, std::micro>(back - stamped).count());
                awake.store(true);
            }
        });
        for (int r = 0; r < kRounds; ++r) {
            awake.store(false);
            round.store(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sent.store(Clock::now());
            ring();
            while (!awake.load()) std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        sleeper.join();
        return bench::percentile(micros, 0.5);
    };
    const double udpWake = crossThread(
        [&] { udpIn.ReceiveFrom(from, buffer, sizeof buffer); },
        [&] { udpOut.Send(message, sizeof message); });
    const double tcpWake = crossThread(
        [&] {
            items[0].wantRead = true;
            poller.wait(items, platform::SocketPoller::kForever);
            client->receive(buffer, sizeof buffer, moved);
        },
        [&] { server->send(message, sizeof message, moved); });
    const double tcpBlockingWake =
        crossThread([&] { waitingClient->receive(buffer, sizeof buffer, moved); },
                    [&] { waitingServer->send(message, sizeof message, moved); });
    std::vector<platform::PollItem> none;
    const double pollerWake = crossThread(
        [&] { poller.wait(none, platform::SocketPoller::kForever); }, [&] { poller.wake(); });
    std::printf("wake-up of a sleeping thread by a send, p50: blocking UDP receive %.1f us, "
                "blocking TCP receive %.1f us, poll + TCP receive %.1f us, poll woken by "
                "wake() %.1f us\n",
                udpWake, tcpBlockingWake, tcpWake, pollerWake);
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--calls") == 0) {
        measureCalls();
        return 0;
    }
    const int events = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int base = 39340;
    const std::size_t touchPath = vexitra::websocket::HubLimits{}.directWriteClients;
    struct Setup {
        const char* name;
        bool webSocket;
        int clients;
        std::size_t directWriteClients;
    };
    const Setup setups[] = {
        {"UDP only (no --websocket)", false, 0, touchPath},
        {"--websocket, no client", true, 0, touchPath},
        {"--websocket, 1 client", true, 1, touchPath},
        {"  same, writer thread writes", true, 1, 0},
        {"--websocket, 32 clients", true, 32, touchPath},
        {"  same, touch path writes", true, 32, 64},
    };
    constexpr int kSetups = sizeof setups / sizeof setups[0];
    Figures figures[kSetups];
    const int only = argc > 2 ? std::atoi(argv[2]) : -1;
    for (int i = 0; i < kSetups; ++i) {
        if (only >= 0 && i != only) continue;
        figures[i] = run(base + i, setups[i].webSocket, setups[i].clients,
                         setups[i].directWriteClients, events);
        std::printf("%-28s UDP p50 %7.1f us p99 %7.1f us", setups[i].name, figures[i].udp50,
                    figures[i].udp99);
        if (setups[i].clients > 0)
            std::printf("   WebSocket p50 %7.1f us p99 %7.1f us  (%.2f)", figures[i].ws50,
                        figures[i].ws99, figures[i].ws50 / figures[i].udp50);
        std::printf("\n");
        std::fflush(stdout);
    }
    if (only >= 0) return 0;
    std::printf("WebSocket p50 / UDP p50: 1 client %.2f, 32 clients %.2f (goal <= 1.5)\n",
                figures[2].ws50 / figures[2].udp50, figures[4].ws50 / figures[4].udp50);
    std::printf("UDP p50 with 32 clients / with none: %.2f against UDP only, %.2f against "
                "--websocket without client (goal <= 1.10)\n",
                figures[4].udp50 / figures[0].udp50, figures[4].udp50 / figures[1].udp50);
    return 0;
}
