#include "platform/OsVersion.h"

#include <windows.h>

namespace platform {

OsVersion queryOsVersion() {
    OsVersion result;
    OSVERSIONINFOEXA extended{};
    extended.dwOSVersionInfoSize = sizeof extended;
    // GetVersionEx is deprecated but is exactly the query the version table
    // was made for (without a compatibility manifest it reports 6.2 on later
    // systems, which the table names as such).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&extended));
    if (!ok) {
        OSVERSIONINFOA basic{};
        basic.dwOSVersionInfoSize = sizeof basic;
        ok = GetVersionExA(&basic);
        if (ok) {
            extended.dwPlatformId = basic.dwPlatformId;
            extended.dwMajorVersion = basic.dwMajorVersion;
            extended.dwMinorVersion = basic.dwMinorVersion;
        }
    }
#pragma GCC diagnostic pop
    if (!ok) return result;
    result.ok = true;
    result.platformId = static_cast<int>(extended.dwPlatformId);
    result.major = static_cast<int>(extended.dwMajorVersion);
    result.minor = static_cast<int>(extended.dwMinorVersion);
    return result;
}

}  // namespace platform
