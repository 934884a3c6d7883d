#pragma once
// Text conversions shared by every program that shows or edits records.

#include <cstdint>
#include <string>

namespace vexitra {

// "%d.%d.%d.%d" with the first octet taken from the high byte.
std::string addressToText(std::uint32_t value);

// Four dot-separated decimal numbers, low 8 bits of each; a number that
// cannot be parsed counts as 0 (so does everything after it).
std::uint32_t addressFromText(const std::string& text);

// Plain decimal parse as the dialogs do it: leading blanks, optional sign,
// digits up to the first other character; 0 without digits. Never fails and
// never overflows: the value wraps as an unsigned 32-bit number, so the low
// bits a caller keeps are those of the typed number.
std::int32_t parseDecimal(const std::string& text);

inline std::uint8_t parseLowByte(const std::string& text) {
    return static_cast<std::uint8_t>(parseDecimal(text));
}
inline std::uint16_t parseLow16(const std::string& text) {
    return static_cast<std::uint16_t>(parseDecimal(text));
}

// A fixed-size char field read up to its first NUL, never past its end.
std::string fieldText(const char* field, std::size_t size);

// Copies text into a fixed-size char field, truncating and always NUL-terminating.
void setFieldText(char* field, std::size_t size, const std::string& text);

}  // namespace vexitra
