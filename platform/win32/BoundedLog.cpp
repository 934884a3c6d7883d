#include "platform/BoundedLog.h"

#include <windows.h>

#include <vector>

namespace platform {

struct BoundedLog::Handles {
    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

std::wstring wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string why(const std::string& what) { return what + ": error " + std::to_string(GetLastError()); }

void closeHandle(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

}  // namespace

BoundedLog::BoundedLog() : handles_(std::make_unique<Handles>()) {}

BoundedLog::~BoundedLog() { close(); }

bool BoundedLog::isOpen() const { return handles_->file != INVALID_HANDLE_VALUE; }

void BoundedLog::close() {
    closeHandle(handles_->file);
    closeHandle(handles_->folder);
}

bool BoundedLog::open(const std::string& folder, const std::string& baseName, std::uint64_t limit) {
    close();
    folder_ = folder;
    baseName_ = baseName;
    limit_ = limit;
    error_.clear();
    const std::wstring path = wide(folder);
    CreateDirectoryW(path.c_str(), nullptr);
    // The name's own attributes as well as the handle's: not every system
    // that runs this tells a link by the handle opened on it.
    const DWORD named = GetFileAttributesW(path.c_str());
    if (named == INVALID_FILE_ATTRIBUTES || (named & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (named & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error_ = folder + " is a link or not a folder";
        return false;
    }
    // Held without delete sharing: nobody renames the folder or puts a
    // junction in its place while the log is open.
    HANDLE dir = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        error_ = why(folder);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(dir, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error_ = folder + " is a link or not a folder";
        CloseHandle(dir);
        return false;
    }
    handles_->folder = dir;
    if (!openFile()) return false;
    if (size_ > limit_) return rotate();
    return true;
}

bool BoundedLog::openFile() {
    const std::string name = baseName_ + ".log";
    const std::wstring path = wide(folder_ + "\\" + name);
    // Write access beside append, so that a file that cannot be renamed can
    // be emptied instead. That access alone would write at this handle's own
    // position, so every write asks for the end of the file (see write()).
    HANDLE file = CreateFileW(path.c_str(),
                              FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | DELETE | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = why(name);
        close();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || info.nNumberOfLinks != 1 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        error_ = name + " is a link or not a plain file of one name";
        CloseHandle(file);
        close();
        return false;
    }
    LARGE_INTEGER end{};
    SetFilePointerEx(file, end, nullptr, FILE_END);
    handles_->file = file;
    size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

bool BoundedLog::rotate() {
    // Renamed through its own handle: exactly the file that is open, whatever
    // its name leads to now. Where the old log cannot take its place (a
    // folder there), the file begins again.
    const std::wstring old = wide(folder_ + "\\" + baseName_ + ".old.log");
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + old.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(old.size() * sizeof(wchar_t));
    old.copy(rename->FileName, old.size());
    if (!SetFileInformationByHandle(handles_->file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
        FILE_END_OF_FILE_INFO empty{};
        SetFileInformationByHandle(handles_->file, FileEndOfFileInfo, &empty, sizeof empty);
    }
    closeHandle(handles_->file);
    return openFile();
}

bool BoundedLog::write(const char* data, std::size_t size) {
    if (handles_->file == INVALID_HANDLE_VALUE) return false;
    while (size > 0) {
        const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        // At the end of the file as it is now, as append-only access would
        // write: a second start of the service logs here too while the first
        // runs, and a position of our own would write over its lines.
        OVERLAPPED atEnd{};
        atEnd.Offset = 0xFFFFFFFFu;
        atEnd.OffsetHigh = 0xFFFFFFFFu;
        if (!WriteFile(handles_->file, data, chunk, &written, &atEnd) || written == 0) {
            error_ = why(baseName_ + ".log");
            close();
            return false;
        }
        data += written;
        size -= written;
        size_ += written;
    }
    if (size_ > limit_) return rotate();
    return true;
}

}  // namespace platform
