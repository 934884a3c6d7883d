#pragma once
// Byte images as lowercase hex text, as the call log and the store write them.

#include <cstddef>
#include <string>

namespace framesim {

std::string hexText(const void* data, std::size_t size);

// Exactly 2 * size hex digits (either case) into data; false otherwise, and
// data is then left unchanged.
bool bytesFromHex(const std::string& text, void* data, std::size_t size);

}  // namespace framesim
