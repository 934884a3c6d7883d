/*
 * Converts addresses, decimal numbers and fixed-size char fields to and from text. Both number
 * readers build on parseNumberAt, which moves the position and sets the value only on success, so
 * each caller decides what a failure yields.
 */
#include "devicelib/TextConversions.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace vexitra {

std::string addressToText(std::uint32_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(value >> 24),
                  static_cast<int>((value >> 16) & 255), static_cast<int>((value >> 8) & 255),
                  static_cast<int>(value & 255));
    return text;
}

namespace {

// Parses one decimal number at pos; returns false when there are no digits.
bool parseNumberAt(const std::string& text, std::size_t& pos, std::uint32_t& value) {
    std::size_t p = pos;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    // The cast matters because isdigit is undefined for negative char values.
    if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p]))) return false;
    std::uint32_t v = 0;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
        // Unsigned arithmetic wraps without undefined behaviour: 4294967297 comes out as 1.
        v = v * 10u + static_cast<std::uint32_t>(text[p] - '0');
        ++p;
    }
    value = negative ? (0u - v) : v;
    pos = p;
    return true;
}

}  // namespace

std::uint32_t addressFromText(const std::string& text) {
    std::uint32_t result = 0;
    std::size_t pos = 0;
    // Once cleared, the remaining octets are still shifted in as 0, so the earlier ones keep their
    // places: 10.5.x.7 gives 0x0A050000.
    bool parsing = true;
    for (int octet = 0; octet < 4; ++octet) {
        std::uint32_t value = 0;
        if (parsing) {
            if (octet > 0) {
                if (pos < text.size() && text[pos] == '.') {
                    ++pos;
                } else {
                    parsing = false;
                }
            }
            if (parsing && !parseNumberAt(text, pos, value)) {
                parsing = false;
                value = 0;
            }
        }
        // Out-of-range numbers are masked, so 300 becomes 44.
        result = (result << 8) | (value & 255u);
    }
    return result;
}

std::int32_t parseDecimal(const std::string& text) {
    std::size_t pos = 0;
    std::uint32_t value = 0;
    if (!parseNumberAt(text, pos, value)) return 0;
    return static_cast<std::int32_t>(value);
}

std::string fieldText(const char* field, std::size_t size) {
    const void* end = std::memchr(field, 0, size);
    // Without a NUL the whole field is text.
    std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : size;
    return std::string(field, length);
}

void setFieldText(char* field, std::size_t size, const std::string& text) {
    if (size == 0) return;
    // One byte is held back for the NUL, so a 20-byte field takes at most 19 characters.
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    // Clears the whole tail, so no remnant of a longer earlier text stays in the record.
    std::memset(field + n, 0, size - n);
}

}  // namespace vexitra
