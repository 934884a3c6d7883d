/*
 * Finds the running executable's folder through /proc/self/exe, with its trailing slash, or
 * returns an empty string when the link cannot be read.
 */
#include "platform/ProgramPath.h"

#include <limits.h>
#include <unistd.h>

namespace platform {

std::string programDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string text(path, static_cast<std::size_t>(n));
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? std::string{} : text.substr(0, slash + 1);
}

}  // namespace platform
