#include "platform/OsVersion.h"

namespace platform {

// The version table describes Windows hosts only; elsewhere the query fails.
OsVersion queryOsVersion() { return OsVersion{}; }

}  // namespace platform
