#include "platform/SharedLibrary.h"

#include <windows.h>

#include <cstdio>

namespace platform {

SharedLibrary::~SharedLibrary() { close(); }

std::string SharedLibrary::fileNameFor(const std::string& baseName) { return baseName + ".dll"; }

bool SharedLibrary::open(const std::string& fileName) {
    close();
    HMODULE module = LoadLibraryA(fileName.c_str());
    if (module == nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "LoadLibraryA failed, error %lu", GetLastError());
        error_ = text;
        return false;
    }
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

}  // namespace platform
