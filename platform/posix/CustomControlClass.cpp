#include "platform/CustomControl.h"

namespace platform {

// There are no window classes here: custom controls live only in the
// Windows shell and in tests' fake hosts.
bool registerCustomControlClass(const std::string& /*className*/) { return true; }

}  // namespace platform
