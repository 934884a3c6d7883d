#include "framesim/HostConfigStore.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "framesim/HexText.h"

namespace framesim {

namespace {

const char kDefaultSection[] = "Default";
const char kUsbSectionPrefix[] = "Usb";
const char kRecordKey[] = "HostConfig";

std::string sectionName(int key) {
    return key == HostConfigStore::kDefaultKey ? kDefaultSection
                                               : kUsbSectionPrefix + std::to_string(key);
}

bool keyFromSection(const std::string& section, int& key) {
    if (section == kDefaultSection) {
        key = HostConfigStore::kDefaultKey;
        return true;
    }
    const std::size_t prefix = std::strlen(kUsbSectionPrefix);
    if (section.compare(0, prefix, kUsbSectionPrefix) != 0 || section.size() == prefix) return false;
    try {
        std::size_t used = 0;
        key = std::stoi(section.substr(prefix), &used);
        return used == section.size() - prefix;
    } catch (const std::exception&) {
        return false;
    }
}

std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::string HostConfigStore::pathInDirectory(const std::string& directory) {
    if (directory.empty()) return "Vexitra.ini";
    const char last = directory.back();
    return directory + (last == '/' || last == '\\' ? "" : "/") + "Vexitra.ini";
}

HostConfigStore::HostConfigStore(std::string path) : path_(std::move(path)) { load(); }

std::optional<vexitra::HostConfig> HostConfigStore::get(int key) const {
    auto it = records_.find(key);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

bool HostConfigStore::set(int key, const vexitra::HostConfig& config) {
    records_[key] = config;
    return save();
}

bool HostConfigStore::erase(int key) {
    records_.erase(key);
    return save();
}

void HostConfigStore::load() {
    std::ifstream in(path_);
    if (!in) return;
    std::string raw;
    bool inKnownSection = false;
    int key = 0;
    while (std::getline(in, raw)) {
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            inKnownSection = keyFromSection(line.substr(1, line.size() - 2), key);
            continue;
        }
        const auto eq = line.find('=');
        if (!inKnownSection || eq == std::string::npos || trimmed(line.substr(0, eq)) != kRecordKey)
            continue;
        vexitra::HostConfig config;
        if (bytesFromHex(trimmed(line.substr(eq + 1)), &config, sizeof config))
            records_[key] = config;
    }
}

bool HostConfigStore::save() const {
    std::ofstream out(path_, std::ios::trunc | std::ios::binary);
    if (!out) return false;
    out << "; Host configuration kept by the Vexitra frame library\n";
    for (const auto& entry : records_) {
        out << '[' << sectionName(entry.first) << "]\n"
            << kRecordKey << '=' << hexText(&entry.second, sizeof entry.second) << '\n';
    }
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace framesim
