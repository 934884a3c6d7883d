// Starts VexitraService.exe from this program's own folder with no console
// window and returns at once; the service keeps running on its own. The
// arguments given to this program go on to the service as they are (the
// logon task passes the options chosen at install time, "--websocket"). The
// service's single-instance guard turns away a second start, so running this
// twice is harmless.
//
// Exit codes: 0 the service was started, 1 it could not be.
//
// Windows only: this is a piece of the installed product, not portable logic.

#include <windows.h>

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

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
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
    // The service's folder as its current directory: the frame library and
    // any files it writes sit beside it.
    if (!CreateProcessW(service.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, folder.c_str(), &startup, &process)) {
        return 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
