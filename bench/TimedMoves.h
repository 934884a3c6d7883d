#pragma once
// The touch-path latency as the TUIO benchmarks take it, one way for all so
// that their figures compare: one finger moves `events` times through the
// library's callback, each move timed until `arrived(i)` returns (the
// datagram of the i-th move has come in), 200 us apart, as touches come at a
// frame rate, not back to back.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "service/TouchEvent.h"
#include "service/TouchService.h"

namespace bench {

// The microseconds of each move, sorted (for percentileOfSorted).
template <typename Arrived>
std::vector<double> timeMoves(vexitra::TouchService& service, std::int32_t port, int events, Arrived arrived) {
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(events));
    for (int i = 0; i < events; ++i) {
        const float x = static_cast<float>(i % 1000) / 1000.0f;
        const auto start = std::chrono::steady_clock::now();
        service.onTuioTouch(vexitra::TouchEvent{port, 1, vexitra::kTouchMove, x, 0.5f, 1, 1});
        arrived(i);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::sort(micros.begin(), micros.end());
    return micros;
}

}  // namespace bench
