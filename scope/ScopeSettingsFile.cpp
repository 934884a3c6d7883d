#include "scope/ScopeSettingsFile.h"

#include <cstdint>
#include <cstdio>

#include "platform/ProfileFile.h"

namespace scope {

std::string DeviceSectionName(const std::string& deviceName) {
    const std::size_t slash = deviceName.find('/');
    if (slash == std::string::npos || slash == 0) return deviceName;
    return deviceName.substr(0, slash);
}

std::string IniSectionName(const std::string& sectionName) {
    // A ']' would end the header early and a line break would start a line
    // of its own: either would let a device name write keys into another
    // section. The profile calls also ignore blanks around a name, so they
    // are dropped here to keep the exact-name check in step with them.
    std::string safe;
    safe.reserve(sectionName.size());
    for (char c : sectionName) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '[' || c == ']' || u < 0x20 || u == 0x7f)
            safe.push_back('_');
        else
            safe.push_back(c);
    }
    const std::size_t first = safe.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = safe.find_last_not_of(' ');
    return safe.substr(first, last - first + 1);
}

std::string SettingsFilePath(const std::string& programDirectory) {
    return programDirectory + kSettingsFileName;
}

bool ScopeSettingsFile::HasIniSection(const std::string& name) const {
    const std::string section = IniSectionName(name);
    if (section.empty()) return false;
    // The profile calls match names case-insensitively; this check does not,
    // so a device only reads a section spelt exactly like its name.
    for (const std::string& existing : platform::profileSectionNames(path_))
        if (existing == section) return true;
    return false;
}

bool ScopeSettingsFile::ReadDeviceIni(const std::string& name, ScopeState& s) const {
    if (!HasIniSection(name)) return false;
    const std::string section = IniSectionName(name);
    std::printf("ok read ini file %s\n", section.c_str());
    std::fflush(stdout);
    auto read = [&](const char* key) {
        return platform::profileInt(path_, section, key, 0);
    };
    vexitra::SysInfo& info = s.m_SysInfo;
    info.X_MODULE_CELL = static_cast<std::uint16_t>(read("X_MODULE_CELL"));
    info.Y_MODULE_CELL = static_cast<std::uint16_t>(read("Y_MODULE_CELL"));
    info.X_TILT1 = static_cast<std::uint8_t>(read("X_TILT1"));
    info.X_TILT2 = static_cast<std::uint8_t>(read("X_TILT2"));
    info.X_TILT3 = static_cast<std::uint8_t>(read("X_TILT3"));
    info.X_TILT4 = static_cast<std::uint8_t>(read("X_TILT4"));
    info.Y_TILT1 = static_cast<std::uint8_t>(read("Y_TILT1"));
    info.Y_TILT2 = static_cast<std::uint8_t>(read("Y_TILT2"));
    info.Y_TILT3 = static_cast<std::uint8_t>(read("Y_TILT3"));
    info.Y_TILT4 = static_cast<std::uint8_t>(read("Y_TILT4"));
    s.m_MinAdcOPer = platform::profileInt(path_, kSettingSection, "MIN_ADC_O_PER", 33);
    s.m_MinAdcTPer = platform::profileInt(path_, kSettingSection, "MIN_ADC_T_PER", 20);
    return true;
}

bool ScopeSettingsFile::WriteDeviceIni(const std::string& name, const ScopeState& s) const {
    const std::string section = IniSectionName(name);
    if (section.empty()) return false;
    const vexitra::SysInfo& info = s.m_SysInfo;
    // The record is packed: its fields are copied out, never bound to references.
    auto value = [](unsigned field) { return field; };
    const std::pair<const char*, unsigned> keys[] = {
        {"X_CELL_SIZE", value(info.X_CELL_SIZE)},     {"Y_CELL_SIZE", value(info.Y_CELL_SIZE)},
        {"X_MODULE_CELL", value(info.X_MODULE_CELL)}, {"Y_MODULE_CELL", value(info.Y_MODULE_CELL)},
        {"X_TILT1", value(info.X_TILT1)},             {"Y_TILT1", value(info.Y_TILT1)},
        {"X_TILT2", value(info.X_TILT2)},             {"Y_TILT2", value(info.Y_TILT2)},
        {"X_TILT3", value(info.X_TILT3)},             {"Y_TILT3", value(info.Y_TILT3)},
        {"X_TILT4", value(info.X_TILT4)},             {"Y_TILT4", value(info.Y_TILT4)},
    };
    bool ok = true;
    for (const auto& [key, number] : keys) {
        if (!platform::writeProfileString(path_, section, key, std::to_string(number))) ok = false;
    }
    if (!ok) {
        std::printf("cannot write ini file %s [%s]\n", path_.c_str(), section.c_str());
        std::fflush(stdout);
    }
    return ok;
}

}  // namespace scope
