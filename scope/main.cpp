#include <cstdio>

#include "platform/ProgramPath.h"
#include "platform/RunningMarker.h"
#include "platform/SharedLibrary.h"
#include "scope/CLumivaneDlg.h"

int main() {
    platform::restrictLibrarySearch();
    // The installer will not replace or remove us while this is held.
    platform::RunningMarker running("Global\\LumivaneRunning");
    // The dialog template names the chart's window class, so the class must
    // exist before the dialog is created.
    if (!CRealTimeChart::RegisterWindowClass()) {
        std::printf("Realtime_Chart_Class could not be registered\n");
        std::fflush(stdout);
        return 1;
    }
    CLumivaneDlg dlg;
    dlg.setProgramDirectory(platform::programDirectory());
    return platform::runDialogApplication(dlg);
}
