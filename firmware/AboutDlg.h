#pragma once
// Flashwell's About box: icon, two lines of text and OK; nothing to handle
// beyond the base class's closing on OK and Escape.

#include "platform/Dialog.h"

namespace firmware {

class CAboutDlg : public platform::Dialog {
public:
    CAboutDlg();
};

}  // namespace firmware
