#include "controller/VexitraControllerDlg.h"
#include "platform/RunningMarker.h"
#include "platform/SharedLibrary.h"

int main() {
    platform::restrictLibrarySearch();
    // The installer will not replace or remove us while this is held.
    platform::RunningMarker running("Global\\VexitraControllerRunning");
    CVexitraControllerDlg dlg;
    return platform::runDialogApplication(dlg);
}
