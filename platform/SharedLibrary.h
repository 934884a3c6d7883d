#pragma once
// A run-time loaded shared library. Owns its handle; closes it on destruction.
// Windows: LoadLibraryA with the platform's search order. Linux: dlopen, with
// the executable's own directory searched first, as Windows does.

#include <string>

namespace platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The platform's file name for a library base name ("X" -> "X.dll" / "X.so").
    static std::string fileNameFor(const std::string& baseName);

    bool open(const std::string& fileName);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // Address of an exported symbol, or null.
    void* symbol(const char* name) const;
    // Text of the platform's last loading error, for diagnostics.
    const std::string& lastError() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace platform
