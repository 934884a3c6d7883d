/*
 * Builds the About box by handing its resource ID to the base dialog.
 */
#include "controller/AboutDlg.h"

#include "controller/resource.h"

CAboutDlg::CAboutDlg() : platform::Dialog(IDD_ABOUTBOX) {}
