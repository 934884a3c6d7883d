#pragma once
// Where the running program file lives. Programs keep their own settings
// files beside themselves.

#include <string>

namespace platform {

// Drive and directory of the program file, ending in a path separator;
// "" when the system cannot tell.
std::string programDirectory();

}  // namespace platform
