#include "platform/SharedLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/ProgramPath.h"

namespace platform {

SharedLibrary::~SharedLibrary() { close(); }

std::string SharedLibrary::fileNameFor(const std::string& baseName) { return baseName + ".so"; }

bool SharedLibrary::open(const std::string& fileName) {
    close();
    if (fileName.empty() || fileName.find('/') != std::string::npos) {
        error_ = "not a bare file name: " + fileName;
        return false;
    }
    // Only the absolute path beside the program: dlopen given a bare name
    // would follow LD_LIBRARY_PATH, which whoever starts us chooses.
    const std::string folder = programDirectory();
    if (folder.empty()) {
        error_ = "the program's folder is unknown";
        return false;
    }
    const std::string path = folder + fileName;
    if (access(path.c_str(), R_OK) != 0) {
        error_ = path + ": not found";
        return false;
    }
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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

// The dynamic loader takes LD_LIBRARY_PATH at start and never searches the
// current directory for a bare name; what we load ourselves goes by
// absolute path.
void restrictLibrarySearch() {}

}  // namespace platform
