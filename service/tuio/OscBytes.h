#pragma once
// OSC 1.0 values laid straight into a packet buffer: big-endian 32-bit
// integers and floats, and the padding rule of strings. For the encoders
// whose messages have a fixed layout, so that a frame costs a few stores
// per value instead of a general packet builder's bookkeeping.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace TUIO {
namespace oscbytes {

constexpr std::size_t padded4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

inline void put32(char* at, std::uint32_t v) {
    at[0] = static_cast<char>(v >> 24);
    at[1] = static_cast<char>(v >> 16);
    at[2] = static_cast<char>(v >> 8);
    at[3] = static_cast<char>(v);
}

inline void putFloat(char* at, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(at, bits);
}

// "#bundle" and the time tag 1 (immediately).
constexpr char kBundleHeader[16] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};

}  // namespace oscbytes
}  // namespace TUIO
