#pragma once
// The frame library, loaded by bare file name and bound by entry-point name.
//
// Every call goes through a wrapper that checks its entry point first: a
// missing entry point answers with the failure value noted on each call
// (0 for counts and "filled" results, -1 otherwise) and is never called.
// Not thread-safe to load or release while calls run; calls themselves only
// read the table.

#include <memory>
#include <string>
#include <vector>

#include "devicelib/EntryPoints.h"

namespace platform {
class SharedLibrary;
}

namespace vexitra {

class DeviceLibrary {
public:
    DeviceLibrary();
    // A library made from a ready table, for tests and fakes; counts as loaded.
    explicit DeviceLibrary(const EntryPoints& table);
    ~DeviceLibrary();
    DeviceLibrary(const DeviceLibrary&) = delete;
    DeviceLibrary& operator=(const DeviceLibrary&) = delete;

    // "VexitraLib.dll" on Windows, "VexitraLib.so" elsewhere.
    static std::string fileName();

    // Loads the library and looks up every known entry point. False when the
    // file cannot be loaded; entry points it lacks stay null.
    bool load();
    // Same, but binds only the named entry points, in the given order.
    bool load(const std::vector<std::string>& names);
    // A library loaded with load(names), or null when the file cannot be
    // loaded: what each dialog program does at start-up.
    static std::unique_ptr<DeviceLibrary> open(const std::vector<std::string>& names);
    void release();
    bool isLoaded() const { return loaded_; }

    const EntryPoints& entries() const { return table_; }
    // Names of the entry points that load() looked for and did not find.
    const std::vector<std::string>& missing() const { return missing_; }

    int registerVexitraUSBEvent(void* window);
    int getUSBConnectCount();  // 0 when missing
    int getDeviceinfo(int index, char* name, char* ver, int* devicetype, int* usbindexNo);
    int getDeviceinfo2(int index, char* name, char* ver, int* devicetype, int* usbindexNo,
                       int* vid, int* pid);
    int getDeviceInfoST(int index, DeviceInfoST* info);  // 0 when missing
    int getSysInfo(int usbindexNo, SysInfo* info);        // 0 when missing
    int getHostConfig(int device, HostConfig* config);
    int setHostConfig(int device, HostConfig* config);
    int getAllTouchParam(int usbindexNo);
    int setAllTouchParam(int usbindexNo, TouchParam* param);
    int getTouchParam(int usbindexNo, int what);
    int allfirmWareParamSet(int usbindexNo);
    int setBootMode(int usbindexNo);
    int setDefaultfirmWareParam(int usbindexNo);
    int setDump(int usbindexNo, int code);
    int firmWareUpdate(int usbindexNo, int byteCount);
    int writeRawData(int zero, unsigned char* data, int byteCount);
    int setVexitraMouseCB(VexitraMouseCallback callback);
    int setVexitraTuioCB(VexitraTuioCallback callback);

private:
    std::unique_ptr<platform::SharedLibrary> library_;
    EntryPoints table_;
    std::vector<std::string> missing_;
    bool loaded_ = false;
};

// Names of all entry points in lookup order.
const std::vector<std::string>& allEntryPointNames();

}  // namespace vexitra
