/*
 * Builds the demo dialog on the stack and returns runDialogApplication's result as the process
 * exit code.
 */
#include "DemoDialog.h"

int main() {
    DemoDialog dialog;
    return platform::runDialogApplication(dialog);
}
