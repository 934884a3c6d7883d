// Profile files on Linux, read and written the way the Windows profile
// calls treat them, so that one "Lumivane.ini" serves both builds.
//
// Every call reads the file afresh (another program may have changed it)
// and a write replaces it whole. The programs make dozens of calls in a row
// on one small file, so a call reads with one system call into one buffer
// and looks at the lines in place, without a copy of each.

#include "platform/ProfileFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// One line of the file as the profile calls see it; the views point into
// the text the line came from.
struct Line {
    std::string_view raw;  // without its line end
    enum Kind { Other, Section, Key } kind = Other;
    std::string_view name;   // section or key name
    std::string_view value;  // key value, trimmed
};

Line classify(std::string_view raw) {
    Line line;
    line.raw = raw;
    const std::string_view text = trim(raw);
    if (text.empty()) return line;
    if (text[0] == '[') {
        // The header runs to the last ']' on the line.
        const std::size_t close = text.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            line.kind = Line::Section;
            line.name = trim(text.substr(1, close - 1));
            return line;
        }
    }
    const std::size_t equals = text.find('=');
    line.kind = Line::Key;
    if (equals == std::string_view::npos) {
        line.name = text;
    } else {
        line.name = trim(text.substr(0, equals));
        line.value = trim(text.substr(equals + 1));
    }
    return line;
}

// The file's text and its lines. Not to be copied or moved: the lines
// point into the text.
struct Profile {
    std::string text;
    std::vector<Line> lines;

    Profile() = default;
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

// The whole file; false when it cannot be opened (a missing file).
bool readWhole(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    std::size_t capacity = 4096;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        capacity = static_cast<std::size_t>(info.st_size) + 1;
    std::size_t used = 0;
    text.resize(capacity);
    for (;;) {
        const ssize_t got = ::read(fd, &text[used], text.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the end, or a file that cannot be read: what came so far
        used += static_cast<std::size_t>(got);
        if (used == text.size()) text.resize(text.size() * 2);
    }
    text.resize(used);
    ::close(fd);
    return true;
}

// Lines end at CR LF, CR or LF.
void load(const std::string& path, Profile& profile) {
    if (!readWhole(path, profile.text)) return;
    const std::string_view content = profile.text;
    std::size_t begin = 0;
    while (begin < content.size()) {
        std::size_t end = content.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) end = content.size();
        profile.lines.push_back(classify(content.substr(begin, end - begin)));
        if (end < content.size() && content[end] == '\r' && end + 1 < content.size() &&
            content[end + 1] == '\n')
            ++end;
        begin = end + 1;
    }
}

// Index of the first header of the section, or -1.
long findSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::Section && sameName(lines[i].name, section))
            return static_cast<long>(i);
    return -1;
}

// One past the last line of the section that starts at header.
std::size_t sectionEnd(const std::vector<Line>& lines, std::size_t header) {
    std::size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Line::Section) ++i;
    return i;
}

long findKey(const std::vector<Line>& lines, long header, std::string_view key) {
    if (header < 0) return -1;
    const std::size_t end = sectionEnd(lines, static_cast<std::size_t>(header));
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
        if (lines[i].kind == Line::Key && sameName(lines[i].name, key))
            return static_cast<long>(i);
    return -1;
}

bool writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t put = ::write(fd, content.data() + done, content.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool save(const std::string& path, const std::string& content) {
    // A whole new file replaces the old one, so a failed write leaves the
    // settings as they were.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = writeAll(fd, content);
    if (::close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The file's lines with CR LF after each; `at` (when not past the end) is
// replaced by `replacement`, or has `inserted` put before it.
std::string compose(const std::vector<Line>& lines, std::size_t at, std::string_view replacement,
                    std::string_view inserted) {
    std::size_t size = replacement.size() + inserted.size() + 4;
    for (const Line& line : lines) size += line.raw.size() + 2;
    std::string content;
    content.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == at && !inserted.empty()) content.append(inserted).append("\r\n");
        content.append(i == at && !replacement.empty() ? replacement : lines[i].raw).append("\r\n");
    }
    if (at >= lines.size() && !inserted.empty()) content.append(inserted).append("\r\n");
    return content;
}

std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::vector<std::string> profileSectionNames(const std::string& path) {
    Profile profile;
    load(path, profile);
    std::vector<std::string> names;
    for (const Line& line : profile.lines)
        if (line.kind == Line::Section && !line.name.empty()) names.emplace_back(line.name);
    return names;
}

std::string profileString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
    Profile profile;
    load(path, profile);
    const long at = findKey(profile.lines, findSection(profile.lines, trim(section)), trim(key));
    if (at < 0) return defaultValue;
    return std::string(unquote(profile.lines[static_cast<std::size_t>(at)].value));
}

int profileInt(const std::string& path, const std::string& section, const std::string& key,
               int defaultValue) {
    const std::string text = profileString(path, section, key, std::string());
    if (text.empty()) return defaultValue;
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Unsigned arithmetic wraps like the 32-bit result of the Windows call.
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && lower(c) >= 'a' && lower(c) <= 'f')
            digit = static_cast<unsigned>(lower(c) - 'a' + 10);
        else
            break;
        value = value * base + digit;
    }
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

bool writeProfileString(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value) {
    const std::string_view sectionName = trim(section);
    const std::string_view keyName = trim(key);
    Profile profile;
    load(path, profile);
    const std::vector<Line>& lines = profile.lines;
    std::string entry;
    entry.append(keyName).append("=").append(value);
    const long header = findSection(lines, sectionName);
    if (header < 0) {
        std::string content = compose(lines, lines.size(), {}, {});
        content.append("[").append(sectionName).append("]\r\n").append(entry).append("\r\n");
        return save(path, content);
    }
    const long at = findKey(lines, header, keyName);
    if (at >= 0) {
        // The key keeps the spelling it has in the file.
        const std::size_t index = static_cast<std::size_t>(at);
        entry.assign(lines[index].name).append("=").append(value);
        return save(path, compose(lines, index, entry, {}));
    }
    // After the section's last entry, before the blank lines that part it
    // from the next section.
    std::size_t insert = sectionEnd(lines, static_cast<std::size_t>(header));
    while (insert > static_cast<std::size_t>(header) + 1 && lines[insert - 1].kind == Line::Other)
        --insert;
    return save(path, compose(lines, insert, {}, entry));
}

}  // namespace platform
