#pragma once
// A run-time loaded shared library. Owns its handle; closes it on destruction.
//
// A library is looked for only where the administrator who installed the
// program put it: the program's own folder, and on Windows the system folder
// after it. Never the current directory, PATH or LD_LIBRARY_PATH: the
// programs run with raised rights, and any folder a user can write to would
// otherwise let that user's code run with them.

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

    // fileName is a bare file name; one with a folder in it is refused.
    // Windows: the program's folder, then the system folder (the library's
    // own dependencies are searched the same way). Linux: the program's folder.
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

// Removes the current directory (and, where the system allows, PATH) from
// the places this process loads libraries from, for every library the
// process or a system library loads later by bare name. Called first thing
// in every program. Does nothing where there is nothing to restrict.
void restrictLibrarySearch();

}  // namespace platform
