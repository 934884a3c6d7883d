/*
 * Ties the class to its dialog resource through the base constructor.
 */
#include "firmware/AboutDlg.h"

#include "firmware/resource.h"

namespace firmware {

CAboutDlg::CAboutDlg() : platform::Dialog(IDD_ABOUTBOX) {}

}  // namespace firmware
