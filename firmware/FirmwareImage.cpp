/*
 * Reads a firmware file into a caller's buffer, hands an image out in bounded pieces and words the
 * failures for the operator. The ReadResult from readImageFile goes to readFailureMessage together
 * with the path. takePiece keeps no state of its own: the caller passes the same two counters to
 * each call, and they carry the progress.
 */
#include "firmware/FirmwareImage.h"

#include <cstdio>

#include "platform/ReadOnlyFile.h"

namespace firmware {

ReadResult readImageFile(const std::string& path, std::uint8_t* buffer, std::size_t capacity) {
    ReadResult result;
    platform::ReadOnlyFile file;
    // A failed open returns the result with its initial status and size.
    if (!file.open(path)) return result;
    result.fileSize = file.size();
    // The negative test comes first so that the cast sees only real sizes. A negative size is
    // refused too, and its message leaves out the byte count.
    if (result.fileSize < 0 || static_cast<std::uint64_t>(result.fileSize) > capacity) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    std::size_t total = 0;
    // One read may deliver less than asked, so reading goes on until it returns 0 or the buffer is
    // full.
    while (total < capacity) {
        const std::int64_t n = file.read(buffer + total, capacity - total);
        if (n < 0) {
            result.status = ReadStatus::ReadFailed;
            // Tells how many bytes had arrived before the failure.
            result.size = total;
            return result;
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    // A full buffer with more behind it means the file grew since we looked.
    if (total == capacity) {
        // A file of exactly capacity bytes passes, because the probe then reads 0. Any other
        // answer, a failed read included, ends as TooLarge.
        std::uint8_t probe;
        if (file.read(&probe, 1) != 0) {
            result.status = ReadStatus::TooLarge;
            return result;
        }
    }
    result.status = ReadStatus::Ok;
    result.size = total;
    return result;
}

std::string readFailureMessage(const ReadResult& result, const std::string& path) {
    char text[160];
    switch (result.status) {
    case ReadStatus::Ok:
        return {};
    case ReadStatus::OpenFailed:
        return "File Open Error!";
    case ReadStatus::TooLarge:
        if (result.fileSize >= 0) {
            std::snprintf(text, sizeof text,
                          "The firmware file is too large: %lld bytes, the image holds at most "
                          "%lu bytes.\n",
                          static_cast<long long>(result.fileSize),
                          static_cast<unsigned long>(kImageCapacity));
        } else {
            std::snprintf(text, sizeof text,
                          "The firmware file is too large: the image holds at most %lu bytes.\n",
                          static_cast<unsigned long>(kImageCapacity));
        }
        // The path is appended outside the fixed buffer, so a long one is not cut off.
        return text + path;
    case ReadStatus::ReadFailed:
        return "File Read Error!\n" + path;
    }
    return {};
}

std::string cipherFailureMessage(platform::CipherStatus status) {
    switch (status) {
    case platform::CipherStatus::Done: return {};
    case platform::CipherStatus::NoContext: return "Error CryptAcquireContext";
    case platform::CipherStatus::CreateHashFailed: return "Error CryptCreateHash";
    case platform::CipherStatus::HashDataFailed: return "Error CryptHashData";
    case platform::CipherStatus::DeriveKeyFailed: return "Error CryptDeriveKey";
    case platform::CipherStatus::CipherFailed: return "Error CryptDecrypt";
    }
    // Reached only by a status outside the cases above.
    return "Error CryptDecrypt";
}

// Takes the next piece and advances both counters. With capacity 100, written 90, remaining 40 and
// a kPieceSize of at least 10, the piece has offset 90 and length 10, leaving written 100 and
// remaining 30. The next call returns a default Piece and changes nothing, so remaining need not
// reach 0.
Piece takePiece(int& remaining, int& written, std::size_t capacity) {
    Piece piece;
    if (remaining <= 0 || written < 0) return piece;
    const std::size_t start = static_cast<std::size_t>(written);
    if (start >= capacity) return piece;
    std::size_t length = static_cast<std::size_t>(remaining < kPieceSize ? remaining : kPieceSize);
    // Keeps offset plus length within capacity; the subtraction cannot wrap because start is below
    // capacity here.
    if (length > capacity - start) length = capacity - start;
    piece.offset = written;
    piece.length = static_cast<int>(length);
    written += piece.length;
    remaining -= piece.length;
    return piece;
}

std::string fileNameOf(const std::string& path) {
    // Accepts both separators, and a path that ends in one gives an empty name.
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace firmware
