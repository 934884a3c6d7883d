#pragma once
// "Lumivane.ini": per device section the receiver layout of its SysInfo
// (cell counts, cells per module, tilts), and in "SETTING" the two weak
// thresholds, read only together with a device section.
//
// Section names come from device names, which are outside input: before
// they reach the file, '[' and ']', control characters (line breaks
// included) become '_' and blanks at either end are dropped (see
// IniSectionName), so no name can start a section or a line of its own.
// An empty name is never read or written.

#include <string>
#include <vector>

#include "scope/ScopeState.h"

namespace scope {

constexpr char kSettingsFileName[] = "Lumivane.ini";
constexpr char kSettingSection[] = "SETTING";

// The device's name up to, not including, its first '/', when that '/' is
// not the first character; otherwise the whole name. "Panel/Rev2" ->
// "Panel", "/Panel" -> "/Panel". Used as settings section and save-file
// prefix.
std::string DeviceSectionName(const std::string& deviceName);

// The section name as it is stored in the file (see above).
std::string IniSectionName(const std::string& sectionName);

// Program directory (ending in a separator) followed by "Lumivane.ini".
std::string SettingsFilePath(const std::string& programDirectory);

class ScopeSettingsFile {
public:
    explicit ScopeSettingsFile(std::string path) : path_(std::move(path)) {}
    // The file of s.m_ProgramDirectory.
    explicit ScopeSettingsFile(const ScopeState& s)
        : path_(SettingsFilePath(s.m_ProgramDirectory)) {}

    const std::string& path() const { return path_; }

    // True when a section of the file is named exactly (case-sensitively)
    // like the name.
    bool HasIniSection(const std::string& name) const;

    // Without such a section, changes nothing and returns false. Otherwise
    // traces "ok read ini file %s\n" and reads X/Y_MODULE_CELL, X_TILT1..4,
    // Y_TILT1..4 (default 0, low bits kept) into s.m_SysInfo and
    // MIN_ADC_O_PER / MIN_ADC_T_PER of "SETTING" (defaults 33, 20) into
    // s.m_MinAdcOPer / m_MinAdcTPer; returns true.
    bool ReadDeviceIni(const std::string& name, ScopeState& s) const;

    // Writes the twelve layout keys of s.m_SysInfo as decimal text, in the
    // order X_CELL_SIZE, Y_CELL_SIZE, X_MODULE_CELL, Y_MODULE_CELL, X_TILT1,
    // Y_TILT1, X_TILT2, Y_TILT2, X_TILT3, Y_TILT3, X_TILT4, Y_TILT4.
    // False when the name is empty or the file could not be written.
    bool WriteDeviceIni(const std::string& name, const ScopeState& s) const;

private:
    std::string path_;
};

}  // namespace scope
