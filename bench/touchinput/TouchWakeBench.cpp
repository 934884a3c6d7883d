// Wake-ups of the service's main loop: with no touch input, with touch
// input and no finger down (the idle cost must stay what it was), and with
// one finger held still while the library reports nothing more of it (the
// loop then wakes to send it again before Windows would cancel it: 10 to 20
// times a second, not more).
//
// A wake-up is a voluntary context switch of the loop's thread, as the
// kernel counts them (/proc/self/task/<tid>/status); the figures are per
// second over a window of each state.
//   touch_wake_bench [seconds per state]

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "devicelib/DeviceLibrary.h"
#include "service/TouchService.h"
#include "service/touchinput/TouchInput.h"

namespace {

constexpr int kPort = 39351;

int deviceCount() { return 1; }
int hostConfig(int, vexitra::HostConfig* config) {
    *config = vexitra::HostConfig{};
    config->TuioMode = 1;
    config->TuioPort = kPort;
    std::snprintf(config->TuioAddress, sizeof config->TuioAddress, "127.0.0.1");
    config->ResolutionX = 1920;
    config->ResolutionY = 1080;
    config->DisplayCalibration[0] = 1.0f;
    config->DisplayCalibration[4] = 1.0f;
    return 1;
}

// Takes every frame and counts them.
class CountingInjector : public platform::TouchInjector {
public:
    bool initialize(std::uint32_t) override { return true; }
    Result inject(const platform::TouchContact*, std::size_t) override {
        frames.fetch_add(1, std::memory_order_relaxed);
        return Result::Injected;
    }
    std::string lastError() const override { return {}; }
    bool desktop(platform::DesktopRect&) const override { return false; }
    std::atomic<std::uint64_t> frames{0};
};

std::uint64_t voluntarySwitches(long tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::strtoull(line.c_str() + 24, nullptr, 10);
    return 0;
}

struct Rate {
    double wakeups;
    double frames;
};

class Run {
public:
    explicit Run(bool withTouchInput) : library_(entries()), service_(library_, noSockets()) {
        if (withTouchInput) {
            input_ = std::make_unique<vexitra::touchinput::TouchInput>(injector_);
            input_->start();
            service_.setTouchInput(input_.get());
        }
        service_.enumerateEndpoints();
        service_.startPublishers();
        loop_ = std::thread([this] {
            tid_.store(static_cast<long>(syscall(SYS_gettid)));
            service_.runMainLoopUntil(stop_);
        });
        while (tid_.load() == 0) std::this_thread::yield();
    }
    ~Run() {
        stop_.store(true);
        service_.wakeMainLoop();
        loop_.join();
    }
    void touch(int type) { service_.onTuioTouch(vexitra::TouchEvent{kPort, 1, type, 0.5f, 0.5f, 1, 1}); }

    Rate measure(double seconds) {
        // Settle first: the event just queued is taken, the loop asleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::uint64_t w0 = voluntarySwitches(tid_.load());
        const std::uint64_t f0 = injector_.frames.load();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return Rate{double(voluntarySwitches(tid_.load()) - w0) / elapsed,
                    double(injector_.frames.load() - f0) / elapsed};
    }

private:
    static vexitra::EntryPoints entries() {
        vexitra::EntryPoints table;
        table.getUSBConnectCount = &deviceCount;
        table.getHostConfig = &hostConfig;
        return table;
    }
    // Publishers without a socket: the bench counts wake-ups, not datagrams.
    static vexitra::TouchService::PublisherFactory noSockets() {
        return [](const std::string& host, int port) {
            return std::make_unique<TUIO::TuioPublisher>(host, port, nullptr, TUIO::TouchTime::now());
        };
    }

    vexitra::DeviceLibrary library_;
    vexitra::TouchService service_;
    CountingInjector injector_;
    std::unique_ptr<vexitra::touchinput::TouchInput> input_;
    std::atomic<bool> stop_{false};
    std::atomic<long> tid_{0};
    std::thread loop_;
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    std::fflush(stdout);
    Rate withoutTouchInput, idle, held, afterLift;
    {
        Run run(false);
        withoutTouchInput = run.measure(seconds);
    }
    {
        Run run(true);
        idle = run.measure(seconds);
        run.touch(vexitra::kTouchDown);
        held = run.measure(seconds);
        run.touch(vexitra::kTouchUp);
        afterLift = run.measure(seconds);
    }
    std::printf("\nmain loop wake-ups a second (%.0f s each; the TUIO keep-alives wake it once a second)\n", seconds);
    std::printf("  %-36s %8s %14s\n", "state", "wake-ups", "frames/s");
    std::printf("  %-36s %8.1f %14s\n", "without touch input", withoutTouchInput.wakeups, "-");
    std::printf("  %-36s %8.1f %14.1f\n", "touch input, no finger down", idle.wakeups, idle.frames);
    std::printf("  %-36s %8.1f %14.1f\n", "touch input, one finger held still", held.wakeups, held.frames);
    std::printf("  %-36s %8.1f %14.1f\n", "touch input, after it lifted", afterLift.wakeups, afterLift.frames);
    return 0;
}
