// Starts VexitraService.exe from this program's own folder with no console
// window and returns at once; the service keeps running on its own. The
// arguments given to this program go on to the service as they are (the
// logon task passes the options chosen at install time, "--websocket"). The
// service's single-instance guard turns away a second start, so running this
// twice is harmless.
//
// Started at logon the service has no console, so its lines (among them
// "LoadLibrary error: ...") go to %ProgramData%\Vexitra\VexitraService.log,
// appended after a time-stamped line per start. A log grown past kLogLimit
// at a start becomes VexitraService.old.log (replacing the one before), so
// the two together stay bounded. Without a usable log the service starts all
// the same.
//
// Exit codes: 0 the service was started, 1 it could not be.
//
// Windows only: this is a piece of the installed product, not portable logic.

#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

// Folder of this program, ending in a backslash; empty if the system cannot
// tell. Long paths grow the buffer rather than being cut.
std::wstring ownFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return {};
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// What follows this program's own name on its command line, as given. The
// name is read the way the system reads it: up to the closing quote when it
// starts with one, else up to the first blank.
std::wstring ownArguments() {
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

constexpr LONGLONG kLogLimit = 1024 * 1024;

std::wstring programDataFolder() {
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) {
        return {};
    }
    return path;
}

// The log, opened for appending and inheritable, or INVALID_HANDLE_VALUE.
// The folder may be writable by every user while this runs with an
// administrator's rights: a name that leads elsewhere (a link planted in the
// folder) is refused rather than written through.
HANDLE openLog() {
    const std::wstring data = programDataFolder();
    if (data.empty()) return INVALID_HANDLE_VALUE;
    const std::wstring folder = data + L"\\Vexitra";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring log = folder + L"\\VexitraService.log";

    WIN32_FILE_ATTRIBUTE_DATA existing{};
    if (GetFileAttributesExW(log.c_str(), GetFileExInfoStandard, &existing) &&
        (existing.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        LARGE_INTEGER size;
        size.LowPart = existing.nFileSizeLow;
        size.HighPart = static_cast<LONG>(existing.nFileSizeHigh);
        if (size.QuadPart > kLogLimit) {
            const std::wstring old = folder + L"\\VexitraService.old.log";
            MoveFileExW(log.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    }

    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || info.nNumberOfLinks != 1 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

void writeStartLine(HANDLE log, const std::wstring& commandLine) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "==== %04u-%02u-%02u %02u:%02u:%02u VexitraServiceStart: ",
                  now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    std::string line = stamp;
    const int length = WideCharToMultiByte(CP_UTF8, 0, commandLine.c_str(),
                                           static_cast<int>(commandLine.size()), nullptr, 0, nullptr, nullptr);
    if (length > 0) {
        std::string text(static_cast<std::size_t>(length), '\0');
        WideCharToMultiByte(CP_UTF8, 0, commandLine.c_str(), static_cast<int>(commandLine.size()),
                            text.data(), length, nullptr, nullptr);
        line += text;
    }
    line += "\r\n";
    DWORD written = 0;
    WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Nothing this program loads later is looked for in its current directory.
    SetDllDirectoryW(L"");
    const std::wstring folder = ownFolder();
    if (folder.empty()) {
        return 1;
    }
    // The full path as the application name: no search along PATH or the
    // current directory can substitute another program.
    const std::wstring service = folder + L"VexitraService.exe";
    std::wstring commandLine = L"\"" + service + L"\"";
    const std::wstring arguments = ownArguments();
    if (!arguments.empty()) commandLine += L" " + arguments;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    HANDLE log = openLog();
    if (log != INVALID_HANDLE_VALUE) {
        writeStartLine(log, commandLine);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = log;
        startup.hStdError = log;
    }
    // The service's folder as its current directory: the frame library and
    // any files it writes sit beside it. Only the log is inheritable here.
    const BOOL started =
        CreateProcessW(service.c_str(), commandLine.data(), nullptr, nullptr,
                       log != INVALID_HANDLE_VALUE, CREATE_NO_WINDOW, nullptr, folder.c_str(),
                       &startup, &process);
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    if (!started) {
        return 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
