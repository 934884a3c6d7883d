// Starts VexitraService.exe from this program's own folder with no console
// window; the arguments given to this program go on to the service as they
// are (the logon task passes the options chosen at install time,
// "--websocket"). The service's single-instance guard turns away a second
// start, so running this twice is harmless.
//
// Started at logon the service has no console, so this program stays beside
// it and writes what the service prints (among it "LoadLibrary error: ...")
// to %LOCALAPPDATA%\Vexitra\VexitraService.log, the logged-on user's own
// folder that no other user can write: a time-stamped line per start, the
// service's lines, and a line with the service's exit code when it ends
// (1 with the service's own line when the start was in session 0, and with
// a line of this program's when another instance already runs, since the
// service leaves silently then). Past kLogLimit the log becomes
// VexitraService.old.log (replacing the one before), at a start or while the
// service runs, so the two together stay bounded. A log that cannot be used
// safely (a link in place of the folder or the file) is not written; the
// service starts all the same, and this program then returns at once.
//
// Exit codes: the service's own when it was started with its log, 0 when it
// was started without one, 1 when it could not be started.
//
// Windows only: this is a piece of the installed product, not portable logic.

#include <windows.h>

#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/BoundedLog.h"
#include "platform/SharedLibrary.h"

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

constexpr std::uint64_t kLogLimit = 1024 * 1024;

std::string utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), length,
                            nullptr, nullptr);
    }
    return out;
}

// %LOCALAPPDATA%\Vexitra, in UTF-8; empty if the system cannot tell.
std::string logFolder() {
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) {
        return {};
    }
    return utf8(path) + "\\Vexitra";
}

void writeLine(platform::BoundedLog& log, const std::string& text) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "==== %04u-%02u-%02u %02u:%02u:%02u VexitraServiceStart: ", now.wYear,
                  now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    const std::string line = stamp + text + "\r\n";
    log.write(line.data(), line.size());
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The same library search as the programs: the program's folder and the
    // system folder, never the current directory.
    platform::restrictLibrarySearch();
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

    platform::BoundedLog log;
    const std::string logPlace = logFolder();
    const bool logged = !logPlace.empty() && log.open(logPlace, "VexitraService", kLogLimit);

    // The service's guard turns a second start away without a word; the log
    // says it here instead. Only a look: the guard itself stays the
    // service's, so a start that races this one is still turned away.
    if (HANDLE running = OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\VexitraService")) {
        CloseHandle(running);
        if (logged) {
            writeLine(log, utf8(commandLine));
            writeLine(log, "VexitraService: another instance already runs; this one ends");
            writeLine(log, "the service ended with exit code 1");
        }
        return 1;
    }

    // The service prints into a pipe whose other end this program reads.
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (logged) {
        SECURITY_ATTRIBUTES inherit{};
        inherit.nLength = sizeof inherit;
        inherit.bInheritHandle = TRUE;
        if (CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
            SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = nullptr;
            startup.hStdOutput = writeEnd;
            startup.hStdError = writeEnd;
        } else {
            readEnd = writeEnd = nullptr;
        }
        writeLine(log, utf8(commandLine));
    }
    // The service's folder as its current directory: the frame library and
    // any files it writes sit beside it. Only the pipe is inheritable here.
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(service.c_str(), commandLine.data(), nullptr, nullptr,
                                        writeEnd != nullptr, CREATE_NO_WINDOW, nullptr, folder.c_str(),
                                        &startup, &process);
    if (writeEnd != nullptr) CloseHandle(writeEnd);
    if (!started) {
        if (logged) writeLine(log, "could not start the service (error " + std::to_string(GetLastError()) + ")");
        if (readEnd != nullptr) CloseHandle(readEnd);
        return 1;
    }
    CloseHandle(process.hThread);
    if (readEnd == nullptr) {
        CloseHandle(process.hProcess);
        return 0;
    }
    // Until the service ends (and with it the pipe's last writer).
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        log.write(buffer, got);
    }
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    writeLine(log, "the service ended with exit code " + std::to_string(exitCode));
    return static_cast<int>(exitCode);
}
