#pragma once
// The About box: program icon, name and an OK button; nothing to handle
// beyond the base class's closing on OK and Escape.

#include "platform/Dialog.h"

class CAboutDlg : public platform::Dialog {
public:
    CAboutDlg();
};
