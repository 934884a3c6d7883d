#include "platform/FirmwareCipher.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <cstring>

namespace platform {

namespace {

// Key material must not outlive the call; a plain memset may be optimised
// away on a buffer that is about to die.
void wipe(void* p, std::size_t n) {
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--) *v++ = 0;
}

}  // namespace

CipherStatus rc4Md5Apply(const std::string& passPhrase, std::uint8_t* data, std::size_t size) {
    // The provider on Windows derives an RC4 key of the digest's full length
    // (16 bytes, no salt) when no key length is asked for; so do we.
    md5_ctx hash;
    md5_init(&hash);
    md5_update(&hash, passPhrase.size(), reinterpret_cast<const std::uint8_t*>(passPhrase.data()));
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&hash, sizeof digest, digest);

    arcfour_ctx key;
    arcfour_set_key(&key, sizeof digest, digest);
    if (size > 0) arcfour_crypt(&key, size, data, data);

    wipe(digest, sizeof digest);
    wipe(&key, sizeof key);
    wipe(&hash, sizeof hash);
    return CipherStatus::Done;
}

}  // namespace platform
