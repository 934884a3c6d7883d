/*
 * Answers that the process is not in a services session.
 */
#include "platform/Session.h"

namespace platform {

bool inServicesSession() { return false; }

}  // namespace platform
