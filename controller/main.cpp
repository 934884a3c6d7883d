#include "controller/VexitraControllerDlg.h"

int main() {
    CVexitraControllerDlg dlg;
    return platform::runDialogApplication(dlg);
}
