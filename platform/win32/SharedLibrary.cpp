#include "platform/SharedLibrary.h"

#include <windows.h>

#include <cstdio>

#include "platform/ProgramPath.h"

// Older headers lack the search flags of Windows 8 (and of Windows 7 with
// its library-search update); the values are fixed by the system.
#ifndef LOAD_LIBRARY_SEARCH_APPLICATION_DIR
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#endif
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace platform {

namespace {

std::string loadError(const char* what, DWORD code) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed, error %lu", what, code);
    return text;
}

bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string systemDirectory() {
    char path[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(path, sizeof path);
    if (length == 0 || length >= sizeof path) return {};
    return std::string(path, length) + "\\";
}

// Systems without the search flags: the same two folders, by full path. The
// altered search path makes the library's own dependencies be looked for
// beside it first, as the flags would.
HMODULE loadFromTrustedFolders(const std::string& fileName, std::string& error) {
    for (const std::string& folder : {programDirectory(), systemDirectory()}) {
        if (folder.empty()) continue;
        const std::string path = folder + fileName;
        if (!fileExists(path)) continue;
        HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module == nullptr) error = loadError("LoadLibraryExA", GetLastError());
        return module;
    }
    error = loadError("LoadLibraryExA", ERROR_MOD_NOT_FOUND);
    return nullptr;
}

}  // namespace

SharedLibrary::~SharedLibrary() { close(); }

std::string SharedLibrary::fileNameFor(const std::string& baseName) { return baseName + ".dll"; }

bool SharedLibrary::open(const std::string& fileName) {
    close();
    if (fileName.empty() || fileName.find_first_of("\\/:") != std::string::npos) {
        error_ = "not a bare file name: " + fileName;
        return false;
    }
    HMODULE module = LoadLibraryExA(fileName.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        const DWORD code = GetLastError();
        if (code == ERROR_INVALID_PARAMETER) {
            module = loadFromTrustedFolders(fileName, error_);
        } else {
            error_ = loadError("LoadLibraryExA", code);
        }
    }
    if (module == nullptr) return false;
    handle_ = module;
    error_.clear();
    return true;
}

void SharedLibrary::close() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

void* SharedLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void restrictLibrarySearch() {
    // Takes the current directory out of the classic search order, on every
    // system.
    SetDllDirectoryA("");
    // Where the system has it, the whole search becomes the program's folder
    // and the system folder. Looked up rather than imported, so that a system
    // without it still starts the program.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return;
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault != nullptr) {
        setDefault(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
}

}  // namespace platform
