/*
 * Polls the frames in index order and folds their host configurations into one endpoint per TUIO
 * port, plus a count of mouse-emulating frames. A map keyed by port text finds the frames that
 * share a port and fixes the order of the result.
 */
#include "service/DeviceSnapshot.h"

#include <cstring>
#include <map>

#include "devicelib/DeviceLibrary.h"
#include "service/TuioEndpoint.h"

namespace vexitra {

namespace {

constexpr std::int8_t kTuioWithoutMouse = 2;

}  // namespace

DeviceSnapshot readDeviceSnapshot(DeviceLibrary& library) {
    DeviceSnapshot snapshot;
    snapshot.deviceCount = library.getUSBConnectCount();
    // A zero or negative count skips the loop, yet deviceCount keeps the number as reported.
    const int frames = snapshot.deviceCount < kMaxFramesRead ? snapshot.deviceCount : kMaxFramesRead;

    std::map<std::string, WantedEndpoint> byKey;
    for (int index = 0; index < frames; ++index) {
        HostConfig config;
        std::memset(&config, 0, sizeof config);
        library.getHostConfig(index, &config);

        if (config.MouseEmulation != 0 && config.TuioMode != kTuioWithoutMouse) ++snapshot.mouseFrames;

        const int port = config.TuioPort;
        std::string key = endpointKeyText(port);
        // The lower device index wins a shared port; a frame with TUIO off
        // does not claim its port.
        if (config.TuioMode <= 0) continue;
        auto claimed = byKey.find(key);
        if (claimed != byKey.end()) {
            ++claimed->second.frames;
            continue;
        }

        // Bounded by the field's size, because the address may fill it without a terminator.
        const std::size_t hostLength = strnlen(config.TuioAddress, sizeof config.TuioAddress);
        WantedEndpoint wanted;
        wanted.key = key;
        wanted.host.assign(config.TuioAddress, hostLength);
        wanted.port = port;
        wanted.config = config;
        byKey.emplace(std::move(key), std::move(wanted));
    }
    // Text order, not numeric: port 10000 comes before port 3333.
    snapshot.endpoints.reserve(byKey.size());
    for (auto& entry : byKey) snapshot.endpoints.push_back(std::move(entry.second));
    return snapshot;
}

}  // namespace vexitra
