// folderrights set <path> <sddl>: sets the DACL (protected) the way the
// installer does, to tell Wine's limits from the installer's faults.
// folderrights <path>: prints the path's DACL in SDDL, as GetNamedSecurityInfo
// reads it back ("D:PAI(A;OICI;FA;;;SY)..."). Exit code 0, or 1 with the
// system's error on standard error.
// The installer's test also plays the other side with it:
// folderrights hold <path> <while>: opens the file sharing nothing, prints
//   "held", and keeps it so while the file <while> exists (a locked image).
// folderrights mutex <name> <while>: creates the named mutex, prints "held",
//   and keeps it while the file <while> exists (what any user may create).

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>

namespace {

// While the file exists: the test removes it to let go.
void waitWhileExists(const char* path) {
    std::printf("held\n");
    std::fflush(stdout);
    while (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) Sleep(50);
}

}  // namespace

int main(int argc, char** argv) {
    const bool hold = argc == 4 && std::strcmp(argv[1], "hold") == 0;
    if (hold || (argc == 4 && std::strcmp(argv[1], "mutex") == 0)) {
        HANDLE held = hold ? CreateFileA(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                           : CreateMutexA(nullptr, TRUE, argv[2]);
        if (held == nullptr) held = INVALID_HANDLE_VALUE;
        if (held == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "%s: error %lu\n", argv[1], GetLastError());
            return 1;
        }
        waitWhileExists(argv[3]);
        CloseHandle(held);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "set") == 0) {
        PSECURITY_DESCRIPTOR wanted = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(argv[3], SDDL_REVISION_1, &wanted,
                                                                  nullptr)) {
            std::fprintf(stderr, "ConvertStringSecurityDescriptorToSecurityDescriptor: error %lu\n",
                         GetLastError());
            return 1;
        }
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted);
        const DWORD error = SetNamedSecurityInfoA(
            argv[2], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
            nullptr, nullptr, dacl, nullptr);
        LocalFree(wanted);
        if (error != ERROR_SUCCESS) {
            std::fprintf(stderr, "SetNamedSecurityInfo: error %lu\n", error);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: folderrights <path>\n");
        return 2;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetNamedSecurityInfoA(argv[1], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        std::fprintf(stderr, "GetNamedSecurityInfo: error %lu\n", error);
        return 1;
    }
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr)) {
        std::fprintf(stderr, "ConvertSecurityDescriptorToStringSecurityDescriptor: error %lu\n",
                     GetLastError());
        LocalFree(descriptor);
        return 1;
    }
    std::printf("%s\n", text);
    LocalFree(text);
    LocalFree(descriptor);
    return 0;
}
