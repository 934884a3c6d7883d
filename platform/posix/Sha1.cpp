/*
 * Computes a SHA-1 digest in one call with Nettle; it returns true for every input, and size 0
 * leaves data untouched.
 */
#include "platform/Sha1.h"

#include <nettle/sha1.h>

namespace platform {

bool sha1(const void* data, std::size_t size, Sha1Digest& digest) {
    static_assert(SHA1_DIGEST_SIZE == 20, "SHA-1 digests are 20 bytes");
    sha1_ctx context;
    sha1_init(&context);
    if (size != 0) sha1_update(&context, size, static_cast<const std::uint8_t*>(data));
    sha1_digest(&context, digest.size(), digest.data());
    return true;
}

}  // namespace platform
