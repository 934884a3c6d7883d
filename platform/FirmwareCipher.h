#pragma once
// The cipher of the firmware files: RC4 under a key derived from the MD5
// digest of a pass phrase. RC4 is its own inverse, so the one call both
// enciphers and deciphers, in place, from the first byte of the buffer: the
// key stream starts afresh on every call.
//
// Windows runs the steps through the system's cryptography service (default
// provider of type PROV_RSA_FULL, key container "NvXasVplulxout", created on
// first use); there the RC4 key is what that provider derives from the MD5
// hash object without an explicit key length: the full 16-byte digest.
// Elsewhere nettle computes the same MD5 digest and RC4 key stream, so both
// builds turn every file into the same bytes.
//
// The pass phrase is hashed exactly as given (no terminating zero). Neither
// implementation prints, logs or keeps it. Thread-safe; no state is kept
// between calls. A failing step is traced (with the system's error code),
// never the phrase.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class CipherStatus {
    Done,              // the buffer now holds the other form
    NoContext,         // the provider context could not be acquired (nor the container made)
    CreateHashFailed,  // the MD5 hash object could not be created
    HashDataFailed,    // hashing the pass phrase failed
    DeriveKeyFailed,   // the RC4 key could not be derived
    CipherFailed,      // the key stream could not be applied; the buffer may be partly changed
};

// Applies the RC4 key stream keyed by MD5(passPhrase) to data[0..size).
// size 0 is valid (nothing changes). data may be null only when size is 0.
CipherStatus rc4Md5Apply(const std::string& passPhrase, std::uint8_t* data, std::size_t size);

}  // namespace platform
