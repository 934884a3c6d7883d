/*
 * Reduces a platform id and version numbers to one small code, and turns such a code into a
 * display name.
 */
#include "controller/OsVersionInfo.h"

namespace controller {

namespace {
constexpr int kPlatformWin9x = 1;
constexpr int kPlatformNt = 2;
}  // namespace

int osVersionCode(const platform::OsVersion& v) {
    if (!v.ok) return -1;
    if (v.platformId == kPlatformWin9x) {
        // This family shares major version 4 and is told apart by the minor number: 4.10 gives 2,
        // named "Windows 98".
        if (v.major != 4) return 0;
        if (v.minor == 0) return 1;
        if (v.minor == 10) return 2;
        if (v.minor == 90) return 3;
        return 0;
    }
    if (v.platformId == kPlatformNt) {
        // Takes every NT version up to 4 whatever its minor number, so 3.51 also gives 4.
        if (v.major <= 4) return 4;
        if (v.major == 5 && v.minor == 0) return 5;
        if (v.major == 5 && v.minor == 1) return 6;
        if (v.major == 6 && v.minor == 0) return 7;
        if (v.major == 6 && v.minor == 1) return 8;
        // Versions 6.0 and 6.1 have already returned, so 6.2 and 6.3 arrive here and give 9.
        if (v.major >= 6 && v.minor >= 2) return 9;
        return 0;
    }
    return 0;
}

std::string osVersionName(int code) {
    switch (code) {
        case 1: return "Windows 95";
        case 2: return "Windows 98";
        case 3: return "Windows ME";
        case 4: return "Windows NT";
        case 5: return "Windows 2000";
        case 6: return "Windows XP";
        case 7: return "Windows visita";
        case 8: return "Windows 7";
        default: return "Not Find OS Version";
    }
}

}  // namespace controller
