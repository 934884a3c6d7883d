#include "controller/VexitraControllerDlg.h"
#include "platform/SharedLibrary.h"

int main() {
    platform::restrictLibrarySearch();
    CVexitraControllerDlg dlg;
    return platform::runDialogApplication(dlg);
}
