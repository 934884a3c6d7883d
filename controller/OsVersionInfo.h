#pragma once
// The host system's version as the parameter panel names it in its warnings.

#include <string>

#include "platform/OsVersion.h"

namespace controller {

// -1 when the query failed, 0 when the version is not one the table knows,
// 1..9 for the known families (7 and up have tablet and stylus support).
int osVersionCode(const platform::OsVersion& version);
// "Not Find OS Version" for -1, 0 and 9.
std::string osVersionName(int code);

}  // namespace controller
