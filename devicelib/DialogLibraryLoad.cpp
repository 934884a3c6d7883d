/*
 * Runs a dialog's start-up sequence with the library: load, take ownership, run the callback,
 * register the window.
 */
#include "devicelib/DialogLibraryLoad.h"

#include "platform/DialogHost.h"

namespace vexitra {

LibraryLoader boundLibraryLoader(const std::vector<std::string>& names) {
    // The names are captured by value, so the loader can outlive the caller's vector.
    return [names] { return DeviceLibrary::open(names); };
}

int LoadDeviceLibrary(platform::DialogHost& host, const LibraryLoader& loader,
                      std::unique_ptr<DeviceLibrary>& library, const std::function<void()>& bound) {
    std::unique_ptr<DeviceLibrary> loaded;
    // An empty loader counts as a failed load.
    if (loader) loaded = loader();
    if (!loaded) {
        host.messageBox("Failed to load Vexitra USB DLL", "Error", platform::kMbIconError);
        return 0;
    }
    library = std::move(loaded);
    if (bound) bound();
    // The result is not examined; loading alone decides the return value.
    library->registerVexitraUSBEvent(host.windowHandle());
    return 1;
}

}  // namespace vexitra
