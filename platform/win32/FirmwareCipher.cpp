#include "platform/FirmwareCipher.h"

#include <windows.h>

#include <wincrypt.h>

#include "platform/win32/CryptoHandles.h"

#include <cstdio>
#include <limits>

namespace platform {

namespace {

constexpr const char* kContainer = "NvXasVplulxout";

void traceFailure(const char* call) {
    std::printf("[Cipher] %s failed, error 0x%08lx\n", call, GetLastError());
    std::fflush(stdout);
}

}  // namespace

CipherStatus rc4Md5Apply(const std::string& passPhrase, std::uint8_t* data, std::size_t size) {
    // CryptDecrypt takes the length as a DWORD; images are far smaller.
    if (size > std::numeric_limits<DWORD>::max()) return CipherStatus::CipherFailed;

    // Declared in release order: key, hash, then the context last.
    ProviderContext context;
    if (!CryptAcquireContextA(context.out(), kContainer, nullptr, PROV_RSA_FULL, 0)) {
        // The first run on a machine makes the container.
        if (GetLastError() != static_cast<DWORD>(NTE_BAD_KEYSET) ||
            !CryptAcquireContextA(context.out(), kContainer, nullptr, PROV_RSA_FULL,
                                  CRYPT_NEWKEYSET)) {
            traceFailure("CryptAcquireContext");
            return CipherStatus::NoContext;
        }
    }
    HashObject hash;
    if (!CryptCreateHash(context.get(), CALG_MD5, 0, 0, hash.out())) {
        traceFailure("CryptCreateHash");
        return CipherStatus::CreateHashFailed;
    }
    if (!CryptHashData(hash.get(), reinterpret_cast<const BYTE*>(passPhrase.data()),
                       static_cast<DWORD>(passPhrase.size()), 0)) {
        traceFailure("CryptHashData");
        return CipherStatus::HashDataFailed;
    }
    KeyObject key;
    // No key length in the upper 16 bits: the provider's default RC4 length.
    if (!CryptDeriveKey(context.get(), CALG_RC4, hash.get(), CRYPT_EXPORTABLE, key.out())) {
        traceFailure("CryptDeriveKey");
        return CipherStatus::DeriveKeyFailed;
    }
    hash.destroy();

    // A stream cipher: the whole buffer in one call, final set, no padding.
    BYTE empty = 0;
    DWORD length = static_cast<DWORD>(size);
    if (!CryptDecrypt(key.get(), 0, TRUE, 0, data != nullptr ? data : &empty, &length)) {
        traceFailure("CryptDecrypt");
        return CipherStatus::CipherFailed;
    }
    return CipherStatus::Done;
}

}  // namespace platform
