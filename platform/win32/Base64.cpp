#include "platform/Base64.h"

#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <limits>

namespace platform {

std::string base64Encode(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    if (size > std::numeric_limits<DWORD>::max() / 2) return {};
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD length = 0;
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(size), flags, nullptr, &length)) {
        std::printf("[Crypto] CryptBinaryToString failed, error 0x%08lx\n", GetLastError());
        std::fflush(stdout);
        return {};
    }
    // The size asked for counts the terminating NUL.
    std::string text(length, '\0');
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(size), flags, &text[0], &length)) {
        std::printf("[Crypto] CryptBinaryToString failed, error 0x%08lx\n", GetLastError());
        std::fflush(stdout);
        return {};
    }
    text.resize(length);
    // Some versions still end the text with a line break despite NOCRLF.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\0'))
        text.pop_back();
    return text;
}

}  // namespace platform
