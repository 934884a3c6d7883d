#pragma once
// The library's persistent host configuration store: one HostConfig per frame
// (keyed by usbindexNo) and a default record (key -1), kept in an ini-style
// text file ("Vexitra.ini"):
//
//   [Default]
//   HostConfig=<192 lowercase hex digits: the 96-byte record>
//   [Usb7]
//   HostConfig=<...>
//
// The file is read once at construction and rewritten whole on every change.
// Entries that do not parse are ignored (and dropped at the next write).
// Not thread-safe: the simulator serialises access.

#include <map>
#include <optional>
#include <string>

#include "devicelib/DeviceRecords.h"

namespace framesim {

class HostConfigStore {
public:
    static constexpr int kDefaultKey = -1;

    // The store file in a directory ("" = the current directory).
    static std::string pathInDirectory(const std::string& directory);

    explicit HostConfigStore(std::string path);

    std::optional<vexitra::HostConfig> get(int key) const;
    // Both return false when the file could not be written; memory changes anyway.
    bool set(int key, const vexitra::HostConfig& config);
    bool erase(int key);

    const std::string& path() const { return path_; }

private:
    void load();
    bool save() const;

    std::string path_;
    std::map<int, vexitra::HostConfig> records_;
};

}  // namespace framesim
