// Resource identifiers of Flashwell. Shared by the .rc script and the
// portable dialog classes, so it holds nothing but numbers.
#pragma once

#define IDD_ABOUTBOX                    100
#define IDS_ABOUTBOX                    101
#define IDD_FLASHWELL_DIALOG            102
#define IDR_MAINFRAME                   128
#define IDI_DEVICE                      129
#define IDI_BANNER                      131

#define IDM_ABOUTBOX                    16

// Main dialog (102)
#define IDC_LOG                         1000
#define IDC_DEVICE_LIST                 1001
#define IDC_PROGRESS                    1002
#define IDC_ENTER_UPGRADE               1003
#define IDC_UPGRADE                     1004
#define IDC_DEFAULT_SETTING             1005
#define IDC_FILE_PATH                   1006
#define IDC_SELECT_FILE                 1007

#ifndef IDC_STATIC
#define IDC_STATIC                      (-1)
#endif
