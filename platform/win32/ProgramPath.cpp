#include "platform/ProgramPath.h"

#include <windows.h>

namespace platform {

std::string programDirectory() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path cut at MAX_PATH would name some other directory.
    if (length == 0 || length >= sizeof path) return {};
    const std::string text(path, length);
    const auto slash = text.find_last_of("\\/");
    return slash == std::string::npos ? std::string{} : text.substr(0, slash + 1);
}

}  // namespace platform
