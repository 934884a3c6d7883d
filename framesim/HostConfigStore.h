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
// The store is shared by every process that loads the library, as the real
// library's is: the controller stores a record, the service reads it next.
// So every call looks at the file's stamp (platform/FileStamp.h: size and
// last write time, without opening it) and reads the file again when it
// changed, and a change is made to what the file holds at that moment and
// written to a new file that then replaces the old one in one step; a reader
// never sees half a file. Each new file is stamped later than the one it
// replaces: the file clock's coarse steps would otherwise give two records
// of one size written within one step the same stamp, and a process that
// read the first would never read the second.
// Entries that do not parse are ignored (and dropped at the next write).
// Not thread-safe: the simulator serialises access within a process. Two
// processes that store at the very same moment may lose one of the changes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "devicelib/DeviceRecords.h"
#include "platform/FileStamp.h"

namespace framesim {

class HostConfigStore {
public:
    static constexpr int kDefaultKey = -1;

    // The store file in a directory ("" = the current directory).
    static std::string pathInDirectory(const std::string& directory);

    explicit HostConfigStore(std::string path);

    std::optional<vexitra::HostConfig> get(int key);
    // Both return false when the file could not be written; memory changes anyway.
    bool set(int key, const vexitra::HostConfig& config);
    bool erase(int key);

    const std::string& path() const { return path_; }

private:
    // Reads the file again when its stamp changed; a missing file holds nothing.
    void refresh();
    // False when the file exists but could not be read.
    bool load();
    bool save();
    // Moves the finished new file's write time past the current file's,
    // unless it already is; false when that cannot be done.
    bool stampAfterTheCurrentFile(const std::string& temporary) const;

    std::string path_;
    std::map<int, vexitra::HostConfig> records_;
    // The last write failed: memory holds changes the file lacks, so it is
    // not read again (which would undo them) until a write succeeds.
    bool unsaved_ = false;
    // The stamp of the file as last read; none: read it at the next call.
    std::optional<platform::FileStamp> loaded_;
};

}  // namespace framesim
