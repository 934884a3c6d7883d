/*
 * Converts raw bytes to lowercase hex text and back, high nibble first, so that each function
 * undoes the other.
 */
#include "framesim/HexText.h"

#include <cstring>
#include <vector>

namespace framesim {

std::string hexText(const void* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool bytesFromHex(const std::string& text, void* data, std::size_t size) {
    if (text.size() != 2 * size) return false;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Decoding goes to a scratch buffer first, so a bad digit late in the text leaves the caller's
    // data untouched.
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        const int hi = nibble(text[2 * i]);
        const int lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // For example, "2f" gives 2 * 16 + 15 = 47.
        bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    // With size 0 either pointer may be null, which memcpy does not allow.
    if (size) std::memcpy(data, bytes.data(), size);
    return true;
}

}  // namespace framesim
