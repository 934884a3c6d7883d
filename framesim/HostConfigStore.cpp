/*
 * Keeps host records by integer key in a sectioned text file that several processes may rewrite.
 * Reads and changes first refresh the in-memory map, which reloads the file when its stamp differs
 * from the last one loaded. A change then writes the whole map to a temporary file and swaps it
 * in. If that fails, the map stays authoritative until a later save succeeds. The methods take no
 * lock, so callers sharing an object must serialise their calls.
 */
#include "framesim/HostConfigStore.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "framesim/HexText.h"
#include "platform/FileReplace.h"

namespace framesim {

namespace {

const char kDefaultSection[] = "Default";
const char kUsbSectionPrefix[] = "Usb";
const char kRecordKey[] = "HostConfig";

std::string sectionName(int key) {
    return key == HostConfigStore::kDefaultKey ? kDefaultSection
                                               : kUsbSectionPrefix + std::to_string(key);
}

// Reverses sectionName. A false result may still have changed key: "Usb3x" stores 3 before the
// trailing x is noticed, so the result must be checked first.
bool keyFromSection(const std::string& section, int& key) {
    if (section == kDefaultSection) {
        key = HostConfigStore::kDefaultKey;
        return true;
    }
    const std::size_t prefix = std::strlen(kUsbSectionPrefix);
    if (section.compare(0, prefix, kUsbSectionPrefix) != 0 || section.size() == prefix) return false;
    try {
        std::size_t used = 0;
        // Throws when no number follows the prefix or it does not fit an int; both count as an
        // unknown section.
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
    // Both "data" and "data/" give "data/Vexitra.ini".
    return directory + (last == '/' || last == '\\' ? "" : "/") + "Vexitra.ini";
}

HostConfigStore::HostConfigStore(std::string path) : path_(std::move(path)) { refresh(); }

std::optional<vexitra::HostConfig> HostConfigStore::get(int key) {
    refresh();
    auto it = records_.find(key);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

bool HostConfigStore::set(int key, const vexitra::HostConfig& config) {
    // The save writes the whole map, so without this refresh it would drop records other processes
    // stored since the last read.
    refresh();
    records_[key] = config;
    return save();
}

// The result tells whether the file was written, not whether the key existed.
bool HostConfigStore::erase(int key) {
    refresh();
    records_.erase(key);
    return save();
}

void HostConfigStore::refresh() {
    // Reloading now would discard a change that never reached the file.
    if (unsaved_) return;
    const platform::FileStamp stamp = platform::fileStamp(path_);
    if (loaded_ && *loaded_ == stamp) return;
    if (!stamp.exists) {
        records_.clear();
        loaded_ = stamp;
        return;
    }
    // A file that cannot be read just now (another process is replacing
    // it) keeps what was read before; the next call reads it again.
    if (load()) loaded_ = stamp;
}

// Fails before clearing the map, so an unreadable file costs no records. When a key occurs twice,
// the last well-formed record wins.
bool HostConfigStore::load() {
    std::ifstream in(path_);
    if (!in) return false;
    records_.clear();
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
        // Text of the wrong length or with a bad digit is skipped.
        if (bytesFromHex(trimmed(line.substr(eq + 1)), &config, sizeof config))
            records_[key] = config;
    }
    return true;
}

// Gives the temporary file a strictly later time than the store, so that a rewrite within one
// clock tick still changes the stamp others compare. If times are kept in tens, 1000 + 1 rounds
// back to 1000, and the next try, 1000 + 10, holds.
bool HostConfigStore::stampAfterTheCurrentFile(const std::string& temporary) const {
    const platform::FileStamp current = platform::fileStamp(path_);
    if (!current.exists) return true;
    // A step of one unit is enough where the file system keeps the time as
    // it is given; a coarser one rounds it away, so larger steps follow.
    std::uint64_t step = 1;
    for (int attempt = 0; attempt < 12; ++attempt, step *= 10) {
        const platform::FileStamp written = platform::fileStamp(temporary);
        if (!written.exists) return false;
        if (written.modified > current.modified) return true;
        if (!platform::setFileModified(temporary, current.modified + step)) return false;
    }
    return false;
}

bool HostConfigStore::save() {
    // Set before the first step that can fail, so every early return leaves the change marked as
    // pending.
    unsaved_ = true;
    // A name of this writer's own beside the store, so that two processes
    // never write into one temporary file.
    std::random_device entropy;
    const unsigned long long tag =
        (static_cast<unsigned long long>(entropy()) << 32) ^
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string temporary = path_ + "." + std::to_string(tag) + ".tmp";
    {
        // The enclosing block closes the stream before the file is stamped and moved; a later
        // write or close could disturb both.
        std::ofstream out(temporary, std::ios::trunc | std::ios::binary);
        if (!out) return false;
        out << "; Host configuration kept by the Vexitra frame library\n";
        for (const auto& entry : records_) {
            out << '[' << sectionName(entry.first) << "]\n"
                << kRecordKey << '=' << hexText(&entry.second, sizeof entry.second) << '\n';
        }
        // Brings buffered write errors to light before the old store is replaced.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    // Stamping comes first, so the file never appears under the store's name with an old time.
    if (!stampAfterTheCurrentFile(temporary) || !platform::replaceFile(temporary, path_)) {
        std::remove(temporary.c_str());
        return false;
    }
    unsaved_ = false;
    // Read back at the next call: another process may replace it meanwhile,
    // and its stamp alone must not pass for what this one wrote.
    loaded_.reset();
    return true;
}

}  // namespace framesim
