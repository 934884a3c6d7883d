#pragma once
// What the frame library says about the attached frames, reduced to what the
// service serves: the device count and the TUIO endpoints the frames want.
//
// Two rules decide the endpoints: the frame with the lowest device index
// names the address of a port it shares with others, and a frame with TUIO
// off does not claim its port.

#include <cstring>
#include <string>
#include <vector>

#include "devicelib/DeviceRecords.h"

namespace vexitra {

class DeviceLibrary;

struct WantedEndpoint {
    std::string key;   // the "%d" text of the port
    std::string host;  // the address text of the frame that names the port
    int port = 0;
    // That frame's host configuration: touch input takes the port's display
    // from it.
    HostConfig config{};
    // The frames with TUIO on that send to the port: when one of them goes,
    // the port's clients must lose its touches even though the port stays.
    int frames = 1;
    bool operator==(const WantedEndpoint& other) const {
        return key == other.key && host == other.host && port == other.port &&
               frames == other.frames && sameDisplay(other);
    }
    // Display rectangle and calibration, byte for byte (a calibration that
    // is not a number is still the same as itself).
    bool sameDisplay(const WantedEndpoint& other) const {
        return config.ResolutionX == other.config.ResolutionX &&
               config.ResolutionY == other.config.ResolutionY && config.OriginX == other.config.OriginX &&
               config.OriginY == other.config.OriginY &&
               std::memcmp(config.DisplayCalibration, other.config.DisplayCalibration,
                           sizeof config.DisplayCalibration) == 0;
    }
    bool operator!=(const WantedEndpoint& other) const { return !(*this == other); }
};

struct DeviceSnapshot {
    int deviceCount = 0;                   // as the library reported it
    std::vector<WantedEndpoint> endpoints;  // in endpoint table order (by key text)
    // The frames whose mouse events may reach the host: mouse emulation on
    // and TUIO not set to "without mouse". Fewer than before, and a held
    // button may have lost the frame that holds it.
    int mouseFrames = 0;
    bool operator==(const DeviceSnapshot& other) const {
        return deviceCount == other.deviceCount && endpoints == other.endpoints &&
               mouseFrames == other.mouseFrames;
    }
    bool operator!=(const DeviceSnapshot& other) const { return !(*this == other); }
};

// A library may report more frames than it can describe; the host
// configurations of at most this many are read, so that a wild count cannot
// keep the reader busy for hours.
constexpr int kMaxFramesRead = 256;

// Asks getUSBConnectCount, then getHostConfig for each device index in turn
// (a record the library does not fill reads as TUIO off). Any thread; makes
// library calls, so never on the touch path.
DeviceSnapshot readDeviceSnapshot(DeviceLibrary& library);

}  // namespace vexitra
