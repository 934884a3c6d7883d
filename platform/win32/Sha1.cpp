/*
 * Computes a SHA-1 digest with the Windows CryptoAPI: acquire a context, create a hash in it, feed
 * the data once, then read the value out. Each step needs the one before, so the first failure is
 * traced to stdout and ends the call with false.
 */
#include "platform/Sha1.h"

#include <windows.h>

#include <wincrypt.h>

#include "platform/win32/CryptoHandles.h"

#include <cstdio>
#include <limits>

namespace platform {

namespace {

void traceFailure(const char* call) {
    std::printf("[Crypto] %s failed, error 0x%08lx\n", call, GetLastError());
    std::fflush(stdout);
}

}  // namespace

bool sha1(const void* data, std::size_t size, Sha1Digest& digest) {
    // CryptHashData counts in a DWORD, so 4 GiB or more is refused rather than hashed in part.
    if (size > std::numeric_limits<DWORD>::max()) return false;
    // Declared in release order: the hash before its context.
    ProviderContext context;
    // A verify-only context needs no key container: nothing is stored.
    if (!CryptAcquireContextA(context.out(), nullptr, nullptr, PROV_RSA_FULL,
                              CRYPT_VERIFYCONTEXT)) {
        traceFailure("CryptAcquireContext");
        return false;
    }
    HashObject hash;
    if (!CryptCreateHash(context.get(), CALG_SHA1, 0, 0, hash.out())) {
        traceFailure("CryptCreateHash");
        return false;
    }
    // Empty input skips this call, so data may be null then; the result is the digest of the empty
    // message.
    if (size != 0 &&
        !CryptHashData(hash.get(), static_cast<const BYTE*>(data), static_cast<DWORD>(size), 0)) {
        traceFailure("CryptHashData");
        return false;
    }
    // Goes in as the room available and comes back as the bytes written, 20 for SHA-1.
    DWORD length = static_cast<DWORD>(digest.size());
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, digest.data(), &length, 0) ||
        length != digest.size()) {
        traceFailure("CryptGetHashParam");
        return false;
    }
    return true;
}

}  // namespace platform
