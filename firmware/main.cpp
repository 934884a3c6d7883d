/*
 * Restricts the library search before the dialog can load its library.
 */
#include "firmware/FlashwellDlg.h"
#include "platform/SharedLibrary.h"

int main() {
    platform::restrictLibrarySearch();
    CFlashwellDlg dlg;
    return platform::runDialogApplication(dlg);
}
