#pragma once
// The scope's About box: program icon, name and version, rights notice, OK.

#include "platform/Dialog.h"

namespace scope {

class CAboutDlg : public platform::Dialog {
public:
    CAboutDlg();
};

}  // namespace scope
