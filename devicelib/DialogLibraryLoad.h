#pragma once
// What every dialog program does with the frame library while its main dialog
// initialises: load it, tell the operator when it cannot be loaded, and
// register the dialog's window for the library's messages.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/DeviceLibrary.h"

namespace platform {
class DialogHost;
}

namespace vexitra {

// Makes the dialog's library; null when the file cannot be loaded. Tests
// hand in a fake; programs use boundLibraryLoader.
using LibraryLoader = std::function<std::unique_ptr<DeviceLibrary>()>;

// The real library, binding only the named entry points.
LibraryLoader boundLibraryLoader(const std::vector<std::string>& names);

// Loads through loader. Failing, shows "Failed to load Vexitra USB DLL"
// (caption "Error", error icon) on host and returns 0; library and the
// dialog stay untouched. Otherwise stores the library in library, calls
// bound (the dialog marks itself ready: the library may announce the
// attached frames while we register, and that announcement must find the
// dialog bound), registers host's window and returns 1.
int LoadDeviceLibrary(platform::DialogHost& host, const LibraryLoader& loader,
                      std::unique_ptr<DeviceLibrary>& library, const std::function<void()>& bound);

}  // namespace vexitra
