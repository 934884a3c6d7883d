// The daily text file of the automatic save, whatever it holds when the
// next save comes (hand edits, other line ends, binary junk): the merge
// must keep every old line, in order, as the start of a line of the new
// file, and give every line the same number of cells.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/FuzzCheck.h"
#include "scope/AutoSave.h"

using fuzzcheck::require;

namespace {

std::vector<std::string> lines(const std::string& content) {
    std::vector<std::string> out;
    std::size_t begin = 0;
    while (begin < content.size()) {
        std::size_t end = content.find('\n', begin);
        if (end == std::string::npos) end = content.size();
        std::size_t stop = end;
        if (stop > begin && content[stop - 1] == '\r') --stop;
        out.push_back(content.substr(begin, stop - begin));
        begin = end + 1;
    }
    return out;
}

std::size_t tabs(const std::string& line) {
    std::size_t n = 0;
    for (char c : line) n += c == '\t';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first two bytes size the windows of this save; the rest is the file.
    if (size < 2) return 0;
    std::vector<int> x(data[0] % 12), y(data[1] % 12);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<int>((i * 37 + data[0]) % 256) * 40;
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<int>((i * 11 + data[1]) % 3) * 40;
    const std::string old(reinterpret_cast<const char*>(data) + 2, size - 2);

    const std::string merged = scope::MergeAutoSave(old, "2026:12:16", x, y);
    require(merged.size() >= 2 && merged.compare(merged.size() - 2, 2, "\r\n") == 0,
            "the file ends with a line end");
    const std::vector<std::string> before = lines(old);
    const std::vector<std::string> after = lines(merged);
    require(after.size() >= before.size(), "no line is dropped");

    std::size_t next = 0;
    for (const std::string& line : before) {
        while (next < after.size() && after[next].compare(0, line.size(), line) != 0) ++next;
        require(next < after.size(), "every old line starts a new line, in order");
        ++next;
    }
    for (const std::string& line : after)
        require(tabs(line) == tabs(after.front()), "every line has the same number of cells");

    // And the day after, on the file just written.
    const std::string again = scope::MergeAutoSave(merged, "2026:12:17", y, x);
    require(lines(again).size() >= after.size(), "a second save drops nothing");
    return 0;
}
