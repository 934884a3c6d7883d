/*
 * Encodes bytes through nettle into a string sized beforehand, since the raw encoder adds no
 * terminator.
 */
#include "platform/Base64.h"

#include <nettle/base64.h>

namespace platform {

std::string base64Encode(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    std::string text(BASE64_ENCODE_RAW_LENGTH(size), '\0');
    base64_encode_raw(&text[0], size, data);
    return text;
}

}  // namespace platform
