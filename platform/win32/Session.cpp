/*
 * True in session 0, which Windows keeps for services; a failed lookup counts as false.
 */
#include "platform/Session.h"

#include <windows.h>

namespace platform {

bool inServicesSession() {
    DWORD session = 0;
    return ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == 0;
}

}  // namespace platform
