// "Lumivane.ini" as the scope finds it: any bytes in the file, any device
// name. The profile reader must take every file, and a device's section,
// once written, must read back what was written, whatever else the file
// holds and whatever the name contains.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/support/FuzzCheck.h"
#include "platform/ProfileFile.h"
#include "scope/ScopeSettingsFile.h"

using fuzzcheck::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzzcheck::silenceStdout(), true);
    (void)quiet;
    static const std::string path = fuzzcheck::scratchDirectory() + "Lumivane.ini";

    // The device name runs to the first NUL (at most 40 bytes); the file is the rest.
    std::size_t nameLength = 0;
    while (nameLength < size && nameLength < 40 && data[nameLength] != 0) ++nameLength;
    const std::string deviceName(reinterpret_cast<const char*>(data), nameLength);
    const std::size_t fileStart = nameLength < size ? nameLength + 1 : size;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data) + fileStart,
                  static_cast<std::streamsize>(size - fileStart));
    }

    const scope::ScopeSettingsFile ini(path);
    const std::string name = scope::DeviceSectionName(deviceName);
    for (const std::string& section : platform::profileSectionNames(path))
        require(!section.empty(), "listed section names are never empty");

    // (A device's read takes the SETTING section's thresholds too.)
    scope::ScopeState read;
    ini.ReadDeviceIni(name, read);

    scope::ScopeState written;
    written.m_SysInfo.X_MODULE_CELL = 16;
    written.m_SysInfo.Y_MODULE_CELL = 65535;
    written.m_SysInfo.X_TILT1 = 3;
    written.m_SysInfo.Y_TILT4 = 255;
    if (ini.WriteDeviceIni(name, written)) {
        const std::string stored = scope::IniSectionName(name);
        require(!stored.empty(), "written sections have a name");
        require(stored.find_first_of("[]\r\n") == std::string::npos, "stored names are safe");
        scope::ScopeState back;
        if (ini.HasIniSection(name)) {
            require(ini.ReadDeviceIni(name, back), "a present section is read");
            require(back.m_SysInfo.X_MODULE_CELL == 16 && back.m_SysInfo.Y_MODULE_CELL == 65535 &&
                        back.m_SysInfo.X_TILT1 == 3 && back.m_SysInfo.Y_TILT4 == 255 &&
                        back.m_SysInfo.X_TILT2 == 0,
                    "a written section reads back");
        }
    }
    std::remove(path.c_str());
    return 0;
}
