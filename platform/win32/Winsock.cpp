/*
 * Runs WSAStartup at most once, through a function-local static, so later calls return the first
 * result, even a failure, without trying again.
 */
#include "platform/win32/Winsock.h"

#include <winsock2.h>

#include <cstdio>

namespace platform {
namespace win32 {

bool startWinsock() {
    static const bool started = [] {
        WSADATA data;
        const int error = WSAStartup(MAKEWORD(2, 2), &data);
        if (error != 0) {
            std::printf("[Socket] WSAStartup failed, error %d\n", error);
            std::fflush(stdout);
        }
        return error == 0;
    }();
    return started;
}

}  // namespace win32
}  // namespace platform
