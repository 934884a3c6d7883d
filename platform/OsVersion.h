#pragma once
// The host system's version as the version query reports it.

namespace platform {

struct OsVersion {
    bool ok = false;       // false when both the extended and the basic query failed
    int platformId = 0;    // 1: 9x family, 2: NT family (Win32 VER_PLATFORM_ values)
    int major = 0;
    int minor = 0;
};

OsVersion queryOsVersion();

}  // namespace platform
