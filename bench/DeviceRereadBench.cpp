// What one re-reading of the frames costs the service on the simulated
// library: getUSBConnectCount and getHostConfig for every frame, through the
// loaded library, as the service's watcher does every 2 s and after device
// notices. Run from the directory that holds the library, with VEXITRA_SIM
// naming a script and VEXITRA_SIM_HOME a store (bench/reread.sh sets both
// up). Built natively and for Windows (run under Wine).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "devicelib/DeviceLibrary.h"
#include "service/DeviceSnapshot.h"

int main(int argc, char** argv) {
    const int readings = argc > 1 ? std::atoi(argv[1]) : 2000;
    vexitra::DeviceLibrary library;
    if (!library.load() || readings <= 0) {
        std::printf("cannot load %s\n", vexitra::DeviceLibrary::fileName().c_str());
        return 1;
    }
    vexitra::DeviceSnapshot snapshot = vexitra::readDeviceSnapshot(library);  // warm up
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(readings));
    for (int i = 0; i < readings; ++i) {
        const auto start = std::chrono::steady_clock::now();
        snapshot = vexitra::readDeviceSnapshot(library);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    double total = 0;
    for (double m : micros) total += m;
    const double mean = total / readings;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
    // Wall time, so an upper bound of the processor time it takes.
    std::printf("re-reading %d frames (%zu endpoints): p50 %.1f us, p99 %.1f us, mean %.1f us;"
                " every 2 s: at most %.4f%% of one core\n",
                snapshot.deviceCount, snapshot.endpoints.size(), at(0.5), at(0.99), mean,
                100.0 * mean / 2e6);
    return 0;
}
