// The LED check and the File Report on levels and layouts from outside:
// dump levels in the collections, the device's SysInfo record, thresholds
// and windows from the settings file. No input may overflow or read out of
// bounds, and the report stays a well-formed sheet.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/FuzzCheck.h"
#include "scope/LedCheck.h"
#include "scope/ScopeReport.h"

using fuzzcheck::require;

namespace {

int takeInt(const std::uint8_t*& data, std::size_t& size) {
    std::int32_t value = 0;
    const std::size_t n = size < 4 ? size : 4;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    scope::ScopeState s;
    const std::size_t record = size < sizeof s.m_SysInfo ? size : sizeof s.m_SysInfo;
    std::memcpy(&s.m_SysInfo, data, record);
    data += record;
    size -= record;
    s.m_ScopeMode = takeInt(data, size);
    s.m_DumpAxis = takeInt(data, size);
    s.m_StartX = takeInt(data, size);
    s.m_StartY = takeInt(data, size);
    s.m_MinAdcOPer = takeInt(data, size);
    s.m_MinAdcTPer = takeInt(data, size);
    const int split = size > 0 ? data[0] : 0;
    // Levels as the collections hold them (x 40), then raw 32-bit values.
    for (std::size_t i = 1; i < size && i <= static_cast<std::size_t>(split); ++i)
        s.m_CollectX.push_back(data[i] * 40);
    for (std::size_t i = static_cast<std::size_t>(split) + 1; i + 4 <= size; i += 4) {
        std::int32_t v;
        std::memcpy(&v, data + i, 4);
        s.m_CollectY.push_back(v);
    }

    const std::vector<scope::LogLine> lines = scope::LedCheckLines(s);
    require(!lines.empty() && lines.front().text == scope::kLedCheckHeading, "heading first");
    require(lines.size() <= 1 + s.m_CollectX.size() + s.m_CollectY.size(), "one line per entry at most");

    // The sheet: records from BOF to EOF, each length inside the buffer.
    const std::vector<std::uint8_t> sheet = scope::BuildReport(s.m_CollectX, s.m_CollectY);
    std::size_t at = 0;
    bool ended = false;
    while (at + 4 <= sheet.size()) {
        const unsigned type = sheet[at] | sheet[at + 1] << 8;
        const std::size_t length = sheet[at + 2] | sheet[at + 3] << 8;
        require(at + 4 + length <= sheet.size(), "record inside the sheet");
        if (type == 0x0004) require(length == 8u + sheet[at + 11], "label length");
        at += 4 + length;
        if (type == 0x000A) {
            ended = true;
            break;
        }
    }
    require(ended && at == sheet.size(), "the sheet ends with EOF");
    return 0;
}
