#pragma once
// The firmware image: reading an encrypted file whole into the fixed image
// buffer, deciphering it, and cutting it into the pieces the boot loader
// takes, one per acknowledgement.
//
// Sizes come from the buffer, never from the file: a file longer than the
// buffer is refused before a byte is read, and a file that grows while it is
// read is refused as well; nothing is ever written past the buffer.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FirmwareCipher.h"

namespace firmware {

// The image buffer: 0x3FFFF bytes (one short of 256 KiB).
constexpr std::size_t kImageCapacity = 0x3FFFF;
// The boot loader takes at most this many bytes a step.
constexpr int kPieceSize = 32;

enum class ReadStatus {
    Ok,
    OpenFailed,  // missing, not a regular file, or not readable
    TooLarge,    // longer than the buffer; the buffer is untouched
    ReadFailed,  // a read error part way; the buffer holds a part
};

struct ReadResult {
    ReadStatus status = ReadStatus::OpenFailed;
    std::size_t size = 0;        // bytes in the buffer when Ok
    std::int64_t fileSize = -1;  // the file's length, when known
};

// Reads the file at path whole into buffer[0..capacity), keeping other
// writers out while it reads (where the platform can).
ReadResult readImageFile(const std::string& path, std::uint8_t* buffer, std::size_t capacity);

// The operator's message for a refused or failed read ("" for Ok).
std::string readFailureMessage(const ReadResult& result, const std::string& path);

// The message of a failed cipher step ("" for Done), as the operator sees it.
std::string cipherFailureMessage(platform::CipherStatus status);

// One step of a transfer: where the next piece starts and how long it is.
struct Piece {
    int offset = 0;
    int length = 0;
};

// Takes the next piece of an image with `remaining` bytes still to write
// after `written` bytes, and advances both. Nothing is taken (length 0) when
// nothing remains or the counters do not describe a part of the buffer.
Piece takePiece(int& remaining, int& written, std::size_t capacity = kImageCapacity);

// The file name part of a path (after the last '\\' or '/').
std::string fileNameOf(const std::string& path);

}  // namespace firmware
