#include "platform/SharedLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace platform {

namespace {

// Directory of the running executable, with a trailing slash; "" if unknown.
std::string executableDirectory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string text(path, static_cast<std::size_t>(n));
    auto slash = text.rfind('/');
    return slash == std::string::npos ? std::string{} : text.substr(0, slash + 1);
}

}  // namespace

SharedLibrary::~SharedLibrary() { close(); }

std::string SharedLibrary::fileNameFor(const std::string& baseName) { return baseName + ".so"; }

bool SharedLibrary::open(const std::string& fileName) {
    close();
    // Windows looks beside the executable first; a bare name does the same
    // here, so a program finds the library it was installed with.
    if (fileName.find('/') == std::string::npos) {
        std::string besideUs = executableDirectory() + fileName;
        if (!besideUs.empty() && access(besideUs.c_str(), R_OK) == 0) {
            handle_ = dlopen(besideUs.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    }
    if (handle_ == nullptr) handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* text = dlerror();
        error_ = text ? text : "dlopen failed";
        return false;
    }
    error_.clear();
    return true;
}

void SharedLibrary::close() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace platform
