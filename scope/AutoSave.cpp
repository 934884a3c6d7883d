#include "scope/AutoSave.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <tuple>
#include <utility>

#include "platform/FileReplace.h"
#include "scope/ScopeSettingsFile.h"

namespace scope {
namespace {

std::vector<std::string> splitLines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < content.size()) {
        std::size_t end = content.find('\n', begin);
        if (end == std::string::npos) end = content.size();
        std::size_t stop = end;
        if (stop > begin && content[stop - 1] == '\r') --stop;
        lines.push_back(content.substr(begin, stop - begin));
        begin = end + 1;
    }
    return lines;
}

std::string labelOf(const std::string& line) { return line.substr(0, line.find('\t')); }

std::size_t tabCount(const std::string& line) {
    std::size_t n = 0;
    for (char c : line)
        if (c == '\t') ++n;
    return n;
}

// Where a label belongs in a day's column: the date, the X cells by index,
// the X average, the Y cells, the Y average. Other labels (hand edits)
// have no place of their own.
struct LabelOrder {
    bool known = false;
    int group = 0;
    long long index = 0;
    bool operator<(const LabelOrder& o) const {
        return std::tie(group, index) < std::tie(o.group, o.index);
    }
};

LabelOrder orderOf(const std::string& label) {
    if (label == "Date") return {true, 0, 0};
    if (label == "XAvr") return {true, 2, 0};
    if (label == "YAvr") return {true, 4, 0};
    if (label.size() >= 2 && label.size() <= 10 && (label[0] == 'X' || label[0] == 'Y')) {
        long long index = 0;
        for (std::size_t i = 1; i < label.size(); ++i) {
            if (label[i] < '0' || label[i] > '9') return {};
            index = index * 10 + (label[i] - '0');
        }
        return {true, label[0] == 'X' ? 1 : 3, index};
    }
    return {};
}

bool axisWritten(const std::vector<int>& values, long long& sum) {
    sum = 0;
    for (int v : values) sum += v;
    return !values.empty() && sum > 0;
}

void addAxis(std::vector<std::string>& lines, char letter, const std::vector<int>& values,
             bool labelled) {
    long long sum = 0;
    if (!axisWritten(values, sum)) return;
    for (std::size_t j = 0; j < values.size(); ++j) {
        std::string line = labelled ? letter + std::to_string(j) + "\t" : std::string();
        lines.push_back(line + std::to_string(values[j]));
    }
    // The average counts zero entries, unlike the LED check's.
    const long long average = sum / static_cast<long long>(values.size());
    lines.push_back((labelled ? std::string(1, letter) + "Avr\t" : std::string()) +
                    std::to_string(average));
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// False when the file cannot be opened or read (missing, a directory).
bool readWholeFile(const std::string& path, std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::string bytes;
    char chunk[8192];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return false;
    content = std::move(bytes);
    return true;
}

std::string joinPath(const std::string& directory, const std::string& fileName) {
    if (directory.empty()) return fileName;
    const char last = directory.back();
    if (last == '/' || last == '\\') return directory + fileName;
    return directory + "/" + fileName;
}

}  // namespace

LocalTime LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    LocalTime t;
    // Only the window's thread asks, so the shared result buffer is safe.
    if (const std::tm* tm = std::localtime(&now)) {
        t.year = tm->tm_year + 1900;
        t.month = tm->tm_mon + 1;
        t.day = tm->tm_mday;
        t.hour = tm->tm_hour;
        t.minute = tm->tm_min;
        t.second = tm->tm_sec;
    }
    return t;
}

bool DailySaveTrigger::Due(const LocalTime& now) {
    if (now.hour != 23 || now.minute != 0) return false;
    if (now.year == lastYear_ && now.month == lastMonth_ && now.day == lastDay_) return false;
    lastYear_ = now.year;
    lastMonth_ = now.month;
    lastDay_ = now.day;
    return true;
}

void StartAutoSaveCycle(ScopeState& s, platform::DialogHost& host, int rowCount) {
    if (rowCount < 1) return;
    s.m_AutoSaveRemaining = rowCount;
    s.m_AutoSavePhase = 0;
    host.setTimer(kAutoSaveTimerId, kAutoSaveTimerMs);
}

void OnAutoFileSaveClicked(ScopeState& s, platform::DialogHost& host, int listId, int boxId) {
    const int rows = host.listRowCount(listId);
    if (rows < 1) return;
    if (host.isChecked(boxId)) StartAutoSaveCycle(s, host, rows);
}

void OnDailySaveTimer(ScopeState& s, platform::DialogHost& host, DailySaveTrigger& trigger,
                      int listId, int boxId, const LocalTime& now) {
    if (!host.isChecked(boxId)) return;
    const int rows = host.listRowCount(listId);
    if (rows < 1) return;
    if (trigger.Due(now)) StartAutoSaveCycle(s, host, rows);
}

AutoSaveAction AutoSaveTimerStep(ScopeState& s, platform::DialogHost& host) {
    AutoSaveAction action;
    if (s.m_AutoSaveRemaining < 1) {
        host.killTimer(kAutoSaveTimerId);
        action.kind = AutoSaveAction::Finished;
        return action;
    }
    action.row = s.m_AutoSaveRemaining - 1;
    if (s.m_AutoSavePhase == 0) {
        action.kind = AutoSaveAction::SendMaximal;
        s.m_AutoSavePhase = 1;
    } else {
        action.kind = AutoSaveAction::ArmCollection;
        s.m_AutoSaveRemaining = s.m_AutoSaveRemaining - 1;
        s.m_AutoSavePhase = 0;
    }
    return action;
}

std::string AutoSaveFileName(const std::string& sectionName, int index) {
    // The name comes from the device; with separators, a drive colon or
    // other characters Windows refuses, it could name a file elsewhere or
    // none at all. What remains is a plain name in the save directory
    // ("..": the dots are harmless without a separator).
    std::string stem;
    stem.reserve(sectionName.size());
    for (char c : sectionName) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || std::strchr("/\\:*?\"<>|", c) != nullptr)
            stem.push_back('_');
        else
            stem.push_back(c);
    }
    return stem + "_" + std::to_string(index) + ".txt";
}

std::vector<std::string> AutoSaveLines(const std::string& date, const std::vector<int>& collectX,
                                       const std::vector<int>& collectY, bool labelled) {
    std::vector<std::string> lines;
    lines.push_back(labelled ? "Date\t" + date : date);
    addAxis(lines, 'X', collectX, labelled);
    addAxis(lines, 'Y', collectY, labelled);
    return lines;
}

std::string MergeAutoSave(const std::string& oldContent, const std::string& date,
                          const std::vector<int>& collectX, const std::vector<int>& collectY) {
    const std::vector<std::string> old = splitLines(oldContent);
    const std::vector<std::string> fresh = AutoSaveLines(date, collectX, collectY, true);
    if (old.empty()) return joinLines(fresh);

    // Values of this save by label; each is used once.
    std::map<std::string, std::string> values;
    std::vector<std::string> freshOrder;
    for (const std::string& line : fresh) {
        const std::size_t tab = line.find('\t');
        const std::string label = line.substr(0, tab);
        if (values.emplace(label, line.substr(tab + 1)).second) freshOrder.push_back(label);
    }

    // Earlier saves fill this many columns after the label; shorter lines
    // are padded, so every save stays in its own column.
    std::size_t columns = 0;
    for (const std::string& line : old) columns = std::max(columns, tabCount(line));

    std::map<std::string, bool> inOld;
    for (const std::string& line : old) inOld.emplace(labelOf(line), true);
    // Labels new to the file, in layout order, get lines of their own.
    std::vector<std::string> pending;
    for (const std::string& label : freshOrder)
        if (!inOld.count(label)) pending.push_back(label);
    std::size_t nextPending = 0;

    std::vector<std::string> merged;
    merged.reserve(old.size() + pending.size());
    auto emitPendingBefore = [&](const LabelOrder* limit) {
        while (nextPending < pending.size()) {
            const LabelOrder order = orderOf(pending[nextPending]);
            if (limit && !(order < *limit)) break;
            const std::string& label = pending[nextPending];
            merged.push_back(label + std::string(columns, '\t') + "\t" + values[label]);
            ++nextPending;
        }
    };

    for (const std::string& line : old) {
        const std::string label = labelOf(line);
        const LabelOrder order = orderOf(label);
        if (order.known) emitPendingBefore(&order);
        std::string out = line + std::string(columns - tabCount(line), '\t') + "\t";
        auto value = values.find(label);
        if (value != values.end()) {
            out += value->second;
            values.erase(value);  // a repeated label gets an empty cell
        }
        merged.push_back(std::move(out));
    }
    emitPendingBefore(nullptr);
    return joinLines(merged);
}

std::string AutoSaveDate(const LocalTime& now) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d", now.year, now.month, now.day);
    return text;
}

std::string SaveDailyColumn(const std::string& path, const std::string& date,
                            const std::vector<int>& collectX, const std::vector<int>& collectY) {
    // The new file is written beside the old one and then takes its place
    // in one step, so neither a failed write (a full disk) nor a crash can
    // cost the earlier days.
    const std::string temporary = path + ".new";
    std::string oldContent;
    if (!readWholeFile(path, oldContent)) {
        // No file but its successor: a save was cut short between writing
        // the new file and putting it in place (as one by an earlier
        // version could be), and that file holds the whole history.
        readWholeFile(temporary, oldContent);
    }
    const std::string content = MergeAutoSave(oldContent, date, collectX, collectY);

    auto fail = [&](const std::string& reason, bool keepTemporary = false) {
        std::string text = "Cannot write the file " + path + ":\n" + reason;
        if (keepTemporary)
            text += "\nThe data of this save is in " + temporary + ".";
        else
            std::remove(temporary.c_str());
        return text;
    };
    errno = 0;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return fail(std::strerror(errno ? errno : EACCES));
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) return fail(std::strerror(writeError ? writeError : EIO));
    errno = 0;
    if (!platform::replaceFile(temporary, path))
        return fail(errno ? std::strerror(errno) : "the new file could not take the old one's place",
                    true);
    return {};
}

bool WriteAutoSaveFile(const ScopeState& s, platform::DialogHost& host, int listId,
                       const LocalTime& now, const std::string& directory) {
    const int index = s.m_FileSaveIndex;
    const std::string section = DeviceSectionName(host.listCell(listId, index - 1, 0));
    const std::string fileName = AutoSaveFileName(section, index);
    std::printf("=>%s   size=%d\n", fileName.c_str(), static_cast<int>(s.m_CollectX.size()));
    std::fflush(stdout);
    const std::string error = SaveDailyColumn(joinPath(directory, fileName), AutoSaveDate(now),
                                              s.m_CollectX, s.m_CollectY);
    if (error.empty()) return true;
    host.messageBox(error, host.applicationName(), platform::kMbOk | platform::kMbIconWarning);
    return false;
}

}  // namespace scope
