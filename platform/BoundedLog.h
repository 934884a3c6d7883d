#pragma once
// A log file kept in a folder of its own and below a size bound: appended
// to, and once it has passed the bound it becomes <name>.old.log (replacing
// the one before) and a new file is begun, so the two together stay bounded
// however long the writer runs.
//
// The writer may hold more rights than whoever else can reach the folder, so
// nothing is written through a name that leads elsewhere: the folder is
// refused when it is a link (symbolic link, junction or other reparse point),
// the log when it is a link, not a plain file, or a file with a second name
// (hard link). Only the folder's last component is created; its parents must
// exist. While open, the folder cannot be renamed or replaced on Windows
// (held without delete sharing); elsewhere every name is resolved from the
// folder's descriptor. The rotation renames the very file that is open.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class BoundedLog {
public:
    BoundedLog();
    ~BoundedLog();
    BoundedLog(const BoundedLog&) = delete;
    BoundedLog& operator=(const BoundedLog&) = delete;

    // <folder>/<baseName>.log; folder and names in UTF-8. A file already
    // past `limit` is rotated first. False with error() set when refused.
    bool open(const std::string& folder, const std::string& baseName, std::uint64_t limit);
    // Appends all of it; rotates once the file has passed the bound. False
    // when the file could not be written (the log is then closed).
    bool write(const char* data, std::size_t size);
    bool isOpen() const;
    // Bytes in the current file.
    std::uint64_t size() const { return size_; }
    void close();
    const std::string& error() const { return error_; }

private:
    bool openFile();
    bool rotate();

    struct Handles;
    std::unique_ptr<Handles> handles_;
    std::string folder_;
    std::string baseName_;
    std::uint64_t limit_ = 0;
    std::uint64_t size_ = 0;
    std::string error_;
};

}  // namespace platform
