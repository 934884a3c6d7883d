#pragma once
// Base64 (the standard alphabet with "=" padding, no line breaks), from the
// system: CryptBinaryToString on Windows, nettle elsewhere.
//
// Thread-safe; no state between calls.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The encoding of data[0..size); empty for size 0. data may be null only when
// size is 0. Empty as well when the system call fails (traced).
std::string base64Encode(const std::uint8_t* data, std::size_t size);

}  // namespace platform
