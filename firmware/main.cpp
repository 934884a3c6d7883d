#include "firmware/FlashwellDlg.h"

int main() {
    CFlashwellDlg dlg;
    return platform::runDialogApplication(dlg);
}
