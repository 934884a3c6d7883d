/*
 * Builds the About dialog by handing its resource id to platform::Dialog.
 */
#include "scope/AboutDlg.h"

#include "scope/resource.h"

namespace scope {

CAboutDlg::CAboutDlg() : platform::Dialog(IDD_ABOUTBOX) {}

}  // namespace scope
