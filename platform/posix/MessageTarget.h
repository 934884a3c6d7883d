#pragma once
// What a window handle points at on this platform. The frame library is a
// module of its own with its own copy of this code, so the target carries
// its post function with it instead of living in a registry of one module.

#include <cstdint>

namespace platform {
namespace posix {

constexpr std::uint64_t kMessageTargetMagic = 0x56584e4f54494345ull;  // "VXNOTICE"

struct MessageTarget {
    std::uint64_t magic;
    void* context;
    bool (*post)(void* context, unsigned message, std::uintptr_t wparam);
};

}  // namespace posix
}  // namespace platform
