/*
 * Reads a disk file from front to back through one Win32 handle kept in Impl. A successful open()
 * fills in the handle and the size together, and close() resets both, so isOpen(), size() and
 * read() all answer from the same state. Opening again or destroying the object closes the earlier
 * file first.
 */
#include "platform/ReadOnlyFile.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace platform {

struct ReadOnlyFile::Impl {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::int64_t size = -1;
};

ReadOnlyFile::ReadOnlyFile() : impl_(std::make_unique<Impl>()) {}

ReadOnlyFile::~ReadOnlyFile() { close(); }

bool ReadOnlyFile::open(const std::string& path) {
    // Closing first means a failed open leaves the object closed, not still reading the previous
    // file.
    close();
    // Others may read along, but nobody may write while we read.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::printf("[File] cannot open for reading, error %lu\n", GetLastError());
        std::fflush(stdout);
        return false;
    }
    LARGE_INTEGER size{};
    // Pipes and consoles open by name too, but have no fixed size; only disk files pass.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return false;
    }
    impl_->handle = h;
    impl_->size = static_cast<std::int64_t>(size.QuadPart);
    return true;
}

void ReadOnlyFile::close() {
    if (impl_->handle != INVALID_HANDLE_VALUE) CloseHandle(impl_->handle);
    impl_->handle = INVALID_HANDLE_VALUE;
    impl_->size = -1;
}

bool ReadOnlyFile::isOpen() const { return impl_->handle != INVALID_HANDLE_VALUE; }

std::int64_t ReadOnlyFile::size() const { return impl_->size; }

std::int64_t ReadOnlyFile::read(void* buffer, std::size_t bytes) {
    if (impl_->handle == INVALID_HANDLE_VALUE) return -1;
    // ReadFile takes a DWORD count, and 4 GiB cast to one would be 0, which looks like end of
    // file. A 3 GiB request therefore yields at most 1 GiB per call. The result is 0 at the end
    // and -1 on failure.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(impl_->handle, buffer, chunk, &got, nullptr)) return -1;
    return static_cast<std::int64_t>(got);
}

}  // namespace platform
