#pragma once
// SHA-1 digests, from the system's cryptography: the cryptography service
// (CryptoAPI, default PROV_RSA_FULL provider, a verify-only context) on
// Windows, nettle elsewhere. The WebSocket handshake needs it; SHA-1 is no
// protection for anything and must not be used as such.
//
// Thread-safe; no state between calls. A failing provider step is traced
// with the system's error code.

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

using Sha1Digest = std::array<std::uint8_t, 20>;

// The digest of data[0..size). data may be null only when size is 0.
// False (digest unspecified) when the provider fails.
bool sha1(const void* data, std::size_t size, Sha1Digest& digest);

}  // namespace platform
