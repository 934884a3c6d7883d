/*
 * Fills a table of typed function pointers from a shared library and forwards each wrapper call
 * through it. The entry list macro is expanded twice here, once to match a name to its table slot
 * and once to list the names, so both stay in step. load() clears the old state, opens the file,
 * binds name by name and records what it could not bind. The wrappers look only at the table, so
 * they work the same on a table handed to the constructor.
 */
#include "devicelib/DeviceLibrary.h"

#include <cstring>

#include "platform/SharedLibrary.h"

namespace vexitra {

namespace {

struct EntrySlot {
    const char* name;
    void (**slot)();  // any function pointer; entries are stored through this
};

// Converts between a looked-up address and the typed table slot. Function and
// object pointers share a representation on every target we build for.
template <typename Fn>
void storeEntry(Fn& slot, void* address) {
    // A direct cast from void* to a function pointer is only conditionally supported in C++, so
    // the bytes are copied. This check stops the build where the two sizes differ and the copy
    // would read past address.
    static_assert(sizeof(Fn) == sizeof(void*), "entry points are plain addresses");
    std::memcpy(&slot, &address, sizeof slot);
}

// Returns false for a name outside the list and leaves the table as it was.
bool bindOne(EntryPoints& table, const std::string& name, void* address) {
#define VEXITRA_BIND_ENTRY(entry, type)        \
    if (name == #entry) {                      \
        storeEntry(table.entry, address);      \
        return true;                           \
    }
    // Expands to one string comparison per listed entry point. The matching field passes its own
    // type to storeEntry, so no cast is written per entry.
    VEXITRA_ENTRY_POINTS(VEXITRA_BIND_ENTRY)
#undef VEXITRA_BIND_ENTRY
    return false;
}

}  // namespace

const std::vector<std::string>& allEntryPointNames() {
    // Built on the first call and kept until the program ends, so the returned reference can be
    // held.
    static const std::vector<std::string> names = {
#define VEXITRA_ENTRY_NAME(entry, type) #entry,
        VEXITRA_ENTRY_POINTS(VEXITRA_ENTRY_NAME)
#undef VEXITRA_ENTRY_NAME
    };
    return names;
}

DeviceLibrary::DeviceLibrary() = default;

// No shared library is owned here; whoever supplies the table keeps its functions alive.
DeviceLibrary::DeviceLibrary(const EntryPoints& table) : table_(table), loaded_(true) {}

// Defined here because the header only forward-declares SharedLibrary, and destroying the
// unique_ptr needs the complete type.
DeviceLibrary::~DeviceLibrary() { release(); }

std::string DeviceLibrary::fileName() { return platform::SharedLibrary::fileNameFor("VexitraLib"); }

bool DeviceLibrary::load() { return load(allEntryPointNames()); }

std::unique_ptr<DeviceLibrary> DeviceLibrary::open(const std::vector<std::string>& names) {
    auto library = std::make_unique<DeviceLibrary>();
    // Absent entry points do not make this fail: the library is still returned, and missing()
    // lists them.
    if (!library->load(names)) return nullptr;
    return library;
}

bool DeviceLibrary::load(const std::vector<std::string>& names) {
    // Done before the open, so a failed reload leaves the object unloaded and not bound to the
    // previous library.
    release();
    auto library = std::make_unique<platform::SharedLibrary>();
    if (!library->open(fileName())) return false;
    for (const auto& name : names) {
        void* address = library->symbol(name.c_str());
        // A symbol the file exports but the entry list lacks also counts as missing, since there
        // is no slot for it. A name given twice and not found is listed twice.
        if (address == nullptr || !bindOne(table_, name, address)) missing_.push_back(name);
    }
    // The addresses in table_ point into this library, so it must be owned for as long as they may
    // be called.
    library_ = std::move(library);
    loaded_ = true;
    return true;
}

void DeviceLibrary::release() {
    // Emptied along with the library, so that later wrapper calls answer with their failure value
    // and do not jump into unloaded code.
    table_ = EntryPoints{};
    missing_.clear();
    library_.reset();
    loaded_ = false;
}

// The caller cannot tell a missing entry point from a library call that itself returns the failure
// value; entries() can. The macro expects at least one argument, so getUSBConnectCount, which has
// none, spells out the same test.
#define VEXITRA_CALL_OR(entry, failure, ...) \
    return table_.entry ? table_.entry(__VA_ARGS__) : (failure)

int DeviceLibrary::registerVexitraUSBEvent(void* window) {
    VEXITRA_CALL_OR(registerVexitraUSBEvent, -1, window);
}
int DeviceLibrary::getUSBConnectCount() {
    return table_.getUSBConnectCount ? table_.getUSBConnectCount() : 0;
}
int DeviceLibrary::getDeviceinfo(int index, char* name, char* ver, int* devicetype,
                                 int* usbindexNo) {
    VEXITRA_CALL_OR(getDeviceinfo, -1, index, name, ver, devicetype, usbindexNo);
}
int DeviceLibrary::getDeviceinfo2(int index, char* name, char* ver, int* devicetype,
                                  int* usbindexNo, int* vid, int* pid) {
    VEXITRA_CALL_OR(getDeviceinfo2, -1, index, name, ver, devicetype, usbindexNo, vid, pid);
}
// When the entry point is missing, info is left unwritten, so the result must be checked before
// the record is read. The same goes for the other wrappers that fill caller memory.
int DeviceLibrary::getDeviceInfoST(int index, DeviceInfoST* info) {
    VEXITRA_CALL_OR(getDeviceInfoST, 0, index, info);
}
int DeviceLibrary::getSysInfo(int usbindexNo, SysInfo* info) {
    VEXITRA_CALL_OR(getSysInfo, 0, usbindexNo, info);
}
int DeviceLibrary::getHostConfig(int device, HostConfig* config) {
    VEXITRA_CALL_OR(getHostConfig, -1, device, config);
}
int DeviceLibrary::setHostConfig(int device, HostConfig* config) {
    VEXITRA_CALL_OR(setHostConfig, -1, device, config);
}
int DeviceLibrary::getAllTouchParam(int usbindexNo) {
    VEXITRA_CALL_OR(getAllTouchParam, -1, usbindexNo);
}
int DeviceLibrary::setAllTouchParam(int usbindexNo, TouchParam* param) {
    VEXITRA_CALL_OR(setAllTouchParam, -1, usbindexNo, param);
}
int DeviceLibrary::getTouchParam(int usbindexNo, int what) {
    VEXITRA_CALL_OR(getTouchParam, -1, usbindexNo, what);
}
int DeviceLibrary::allfirmWareParamSet(int usbindexNo) {
    VEXITRA_CALL_OR(allfirmWareParamSet, -1, usbindexNo);
}
int DeviceLibrary::setBootMode(int usbindexNo) { VEXITRA_CALL_OR(setBootMode, -1, usbindexNo); }
int DeviceLibrary::setDefaultfirmWareParam(int usbindexNo) {
    VEXITRA_CALL_OR(setDefaultfirmWareParam, -1, usbindexNo);
}
int DeviceLibrary::setDump(int usbindexNo, int code) {
    VEXITRA_CALL_OR(setDump, -1, usbindexNo, code);
}
int DeviceLibrary::firmWareUpdate(int usbindexNo, int byteCount) {
    VEXITRA_CALL_OR(firmWareUpdate, -1, usbindexNo, byteCount);
}
int DeviceLibrary::writeRawData(int zero, unsigned char* data, int byteCount) {
    VEXITRA_CALL_OR(writeRawData, -1, zero, data, byteCount);
}
int DeviceLibrary::setVexitraMouseCB(VexitraMouseCallback callback) {
    VEXITRA_CALL_OR(setVexitraMouseCB, -1, callback);
}
int DeviceLibrary::setVexitraTuioCB(VexitraTuioCallback callback) {
    VEXITRA_CALL_OR(setVexitraTuioCB, -1, callback);
}

#undef VEXITRA_CALL_OR

}  // namespace vexitra
