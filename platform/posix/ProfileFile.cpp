// Profile files on Linux, read and written the way the Windows profile
// calls treat them, so that one "Lumivane.ini" serves both builds.

#include "platform/ProfileFile.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// One line of the file as the profile calls see it.
struct Line {
    std::string raw;  // without its line end
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;   // section or key name
    std::string value;  // key value, trimmed
};

Line classify(const std::string& raw) {
    Line line;
    line.raw = raw;
    const std::string text = trim(raw);
    if (text.empty()) return line;
    if (text[0] == '[') {
        // The header runs to the last ']' on the line.
        const std::size_t close = text.rfind(']');
        if (close != std::string::npos && close > 0) {
            line.kind = Line::Section;
            line.name = trim(text.substr(1, close - 1));
            return line;
        }
    }
    const std::size_t equals = text.find('=');
    line.kind = Line::Key;
    if (equals == std::string::npos) {
        line.name = text;
    } else {
        line.name = trim(text.substr(0, equals));
        line.value = trim(text.substr(equals + 1));
    }
    return line;
}

std::vector<Line> load(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    std::vector<Line> lines;
    if (!in) return lines;
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t begin = 0;
    while (begin < content.size()) {
        std::size_t end = content.find_first_of("\r\n", begin);
        if (end == std::string::npos) end = content.size();
        lines.push_back(classify(content.substr(begin, end - begin)));
        if (end < content.size() && content[end] == '\r' && end + 1 < content.size() &&
            content[end + 1] == '\n')
            ++end;
        begin = end + 1;
    }
    return lines;
}

// Index of the first header of the section, or -1.
long findSection(const std::vector<Line>& lines, const std::string& section) {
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

long findKey(const std::vector<Line>& lines, long header, const std::string& key) {
    if (header < 0) return -1;
    const std::size_t end = sectionEnd(lines, static_cast<std::size_t>(header));
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
        if (lines[i].kind == Line::Key && sameName(lines[i].name, key))
            return static_cast<long>(i);
    return -1;
}

bool save(const std::string& path, const std::vector<Line>& lines) {
    std::string content;
    for (const Line& line : lines) {
        content += line.raw;
        content += "\r\n";
    }
    // A whole new file replaces the old one, so a failed write leaves the
    // settings as they were.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string unquote(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::vector<std::string> profileSectionNames(const std::string& path) {
    bool exists = false;
    std::vector<std::string> names;
    for (const Line& line : load(path, exists))
        if (line.kind == Line::Section && !line.name.empty()) names.push_back(line.name);
    return names;
}

std::string profileString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
    bool exists = false;
    const std::vector<Line> lines = load(path, exists);
    const long at = findKey(lines, findSection(lines, trim(section)), trim(key));
    if (at < 0) return defaultValue;
    return unquote(lines[static_cast<std::size_t>(at)].value);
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
    const std::string sectionName = trim(section);
    const std::string keyName = trim(key);
    bool exists = false;
    std::vector<Line> lines = load(path, exists);
    Line entry = classify(keyName + "=" + value);
    const long header = findSection(lines, sectionName);
    if (header < 0) {
        lines.push_back(classify("[" + sectionName + "]"));
        lines.push_back(entry);
        return save(path, lines);
    }
    const long at = findKey(lines, header, keyName);
    if (at >= 0) {
        // The key keeps the spelling it has in the file.
        entry = classify(lines[static_cast<std::size_t>(at)].name + "=" + value);
        lines[static_cast<std::size_t>(at)] = entry;
        return save(path, lines);
    }
    // After the section's last entry, before the blank lines that part it
    // from the next section.
    std::size_t insert = sectionEnd(lines, static_cast<std::size_t>(header));
    while (insert > static_cast<std::size_t>(header) + 1 && lines[insert - 1].kind == Line::Other)
        --insert;
    lines.insert(lines.begin() + static_cast<long>(insert), entry);
    return save(path, lines);
}

}  // namespace platform
