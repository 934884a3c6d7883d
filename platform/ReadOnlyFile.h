#pragma once
// A file opened for reading whole, while no one else may write to it.
// Windows opens it with read sharing only, so no other process can change it
// under the reader; POSIX has no such share mode, and there it is simply
// opened. Only regular files open (not directories or devices).
//
// Owns its handle; closes it on destruction. Not thread-safe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class ReadOnlyFile {
public:
    ReadOnlyFile();
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // False when the file is missing, not a regular file, or not readable.
    bool open(const std::string& path);
    void close();
    bool isOpen() const;
    // Length in bytes when opened; -1 when closed or unknown.
    std::int64_t size() const;
    // Reads up to `bytes` bytes into buffer; the count read, 0 at the end,
    // -1 on a read error.
    std::int64_t read(void* buffer, std::size_t bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
