#pragma once
// Puts a finished file in the place of another in one step, so that a reader
// in any process opens either the old file or the new one, never a part.
//
// Windows: MoveFileEx with MOVEFILE_REPLACE_EXISTING and write-through (the
// move is on disk when the call returns), tried again for about a second
// while another process has the target open. Elsewhere: rename(2).

#include <string>

namespace platform {

// Moves `from` to `to`, replacing `to`. False (and `from` left in place) when
// that cannot be done.
bool replaceFile(const std::string& from, const std::string& to);

}  // namespace platform
