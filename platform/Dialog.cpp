/*
 * Closes dialogs by default and tests an application name's last letter.
 */
#include "platform/Dialog.h"

#include <string>

namespace platform {

void Dialog::OnCommand(int id, int /*code*/) {
    if (id == kIdOk || id == kIdCancel) host().endDialog(id);
}

bool endsInExpertLetter(const std::string& applicationName) {
    // The empty test comes first because back() on an empty string is undefined.
    return !applicationName.empty() && applicationName.back() == kExpertLetter;
}

}  // namespace platform
