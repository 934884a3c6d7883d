#include "framesim/TimedReplay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>

namespace framesim {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeping in short slices keeps a stop request prompt without a condition
// variable, whose mutex a terminated thread could leave locked at exit.
constexpr auto kSleepSlice = std::chrono::milliseconds(10);
constexpr auto kStopWait = std::chrono::milliseconds(300);
// After the thread reports that it is done it still runs a few instructions
// of this module on its way out; give it time for those before an unload.
constexpr auto kExitGrace = std::chrono::milliseconds(10);

}  // namespace

struct TimedReplay::Run {
    std::vector<TimedAction> actions;
    std::uint32_t loopMs = 0;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};

    bool sleepUntil(Clock::time_point due) const {
        for (;;) {
            if (stopRequested.load()) return false;
            const auto now = Clock::now();
            if (now >= due) return true;
            // Whole milliseconds, rounded up: some platforms' sleep takes a
            // wait below a millisecond as none at all, and the loop would
            // spin on the clock until the due time instead of sleeping.
            std::this_thread::sleep_for(std::chrono::ceil<std::chrono::milliseconds>(
                std::min<Clock::duration>(due - now, kSleepSlice)));
        }
    }

    void play() {
        const auto origin = Clock::now();
        for (std::uint64_t cycle = 0;; ++cycle) {
            for (const TimedAction& action : actions) {
                const auto due =
                    origin + std::chrono::milliseconds(cycle * loopMs + action.atMs);
                if (!sleepUntil(due)) return;
                try {
                    action.run();
                } catch (const std::exception&) {
                    // An action must not end the replay or the process. Only
                    // standard exceptions are caught: a thread that is being
                    // cancelled or exited unwinds with a special exception
                    // that must be let through.
                }
            }
            if (loopMs == 0) return;
        }
    }
};

TimedReplay::~TimedReplay() { stop(); }

void TimedReplay::start(std::vector<TimedAction> actions, std::uint32_t loopMs) {
    stop();
    if (actions.empty()) return;
    auto run = std::make_shared<Run>();
    std::stable_sort(actions.begin(), actions.end(),
                     [](const TimedAction& a, const TimedAction& b) { return a.atMs < b.atMs; });
    run->actions = std::move(actions);
    run->loopMs = loopMs;
    std::thread([run] {
        run->play();
        run->finished.store(true);
    }).detach();
    run_ = std::move(run);
}

void TimedReplay::stop() {
    if (!run_) return;
    run_->stopRequested.store(true);
    const auto deadline = Clock::now() + kStopWait;
    while (!run_->finished.load() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (run_->finished.load()) std::this_thread::sleep_for(kExitGrace);
    run_.reset();
}

bool TimedReplay::running() const { return run_ && !run_->finished.load(); }

}  // namespace framesim
