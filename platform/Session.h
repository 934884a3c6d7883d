#pragma once
// Which logon session this process runs in.

namespace platform {

// True in Windows' session 0, where services run and no user's desktop is:
// input sent from there reaches no one. Elsewhere always false.
bool inServicesSession();

}  // namespace platform
