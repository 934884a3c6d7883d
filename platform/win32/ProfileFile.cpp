// Profile files through the kernel's private profile calls.

#include "platform/ProfileFile.h"

#include <windows.h>

#include <cstdio>

namespace platform {

// Returns the names in the order the call lists them; a list of length zero gives an empty vector.
std::vector<std::string> profileSectionNames(const std::string& path) {
    // The call cuts the list to the buffer and returns size - 2 when it
    // does; grow until the whole list fits, so that no section is missed.
    std::vector<char> buffer(4096);
    DWORD length = 0;
    for (;;) {
        length = GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()),
                                                path.c_str());
        // A cut list in 4096 bytes returns 4094, and 4094 + 2 is not below 4096, so the buffer
        // doubles. At 64 MB the loop stops and takes what it has, even if cut.
        if (length + 2 < buffer.size() || buffer.size() >= (1u << 26)) break;
        buffer.resize(buffer.size() * 2);
    }
    std::vector<std::string> names;
    std::size_t begin = 0;
    while (begin < length) {
        std::size_t end = begin;
        while (end < length && buffer[end] != '\0') ++end;
        // Names are separated by null characters; an empty stretch between two of them is skipped.
        if (end > begin) names.emplace_back(buffer.data() + begin, end - begin);
        begin = end + 1;
    }
    return names;
}

std::string profileString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
    std::vector<char> buffer(256);
    for (;;) {
        DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(),
                                                buffer.data(), static_cast<DWORD>(buffer.size()),
                                                path.c_str());
        // A cut value returns size - 1, so 255 in the first buffer means another try with 512. A
        // value of exactly 255 characters also takes that extra round. Growth ends at 1 MB.
        if (length + 1 < buffer.size() || buffer.size() >= (1u << 20))
            return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

int profileInt(const std::string& path, const std::string& section, const std::string& key,
               int defaultValue) {
    // The call returns an unsigned number; the cast brings a negative entry such as -1 back.
    return static_cast<int>(
        GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, path.c_str()));
}

bool writeProfileString(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value) {
    if (WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str()))
        return true;
    // The error code is read while the arguments are evaluated, before printf itself can change
    // it.
    std::printf("[Profile] WritePrivateProfileStringA(%s) failed (error %lu)\n", path.c_str(),
                static_cast<unsigned long>(GetLastError()));
    std::fflush(stdout);
    return false;
}

}  // namespace platform
