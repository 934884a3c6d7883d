// Resource identifiers of VexitraController. Shared by the .rc script and
// the portable dialog classes, so it holds nothing but numbers.
#pragma once

#define IDD_ABOUTBOX                    100
// Text of the About entry in the system menu. When the string loads empty, OnInitDialog adds no
// entry.
#define IDS_ABOUTBOX                    101
#define IDD_VEXITRACONTROLLER_DIALOG    102
#define IDR_MAINFRAME                   128
#define IDI_DEVICE                      129
#define IDD_DRAWBOARD                   132
#define IDD_DISPLAYSET                  133

// Windows uses the low four bits of a system command itself, so this must be a multiple of 16 and
// stay below 0xF000, where the built-in commands begin.
#define IDM_ABOUTBOX                    16

// Main dialog (102)
#define IDC_DELETE                      3
// Button numbers start at 3 because 1 and 2 are the standard OK and Cancel identifiers, which the
// main dialog handles separately.
#define IDC_EDIT                        4
#define IDC_CALIBRATION                 1000
#define IDC_TOUCH_AREA                  1001
#define IDC_DEFAULT_SETTING             1002
#define IDC_RESET                       1003
#define IDC_DEVICE_LIST                 1004
// The radio groups are tied to values by the tables in the main dialog's code, not by these
// numbers, so gaps or a new order here do no harm as long as the tables name every button.
#define IDC_MODE_AUTO                   1005
#define IDC_MODE_STYLUS                 1006
#define IDC_MODE_VEXITRA                1007
#define IDC_MODE_MOUSE                  1008
#define IDC_MODE_MAC_MOUSE              1009
#define IDC_MOUSE_REPORT_ON             1010
#define IDC_MOUSE_REPORT_OFF            1011
#define IDC_RCLICK_DISABLE              1012
#define IDC_RCLICK_LONG_DOWN            1013
#define IDC_RCLICK_TWO_POINT            1014
#define IDC_ACTION_TOUCH_ONLY           1015
#define IDC_ACTION_DRAWING              1016
#define IDC_ROTATION_0                  1022
#define IDC_ROTATION_90                 1023
#define IDC_ROTATION_180                1024
#define IDC_ROTATION_270                1025
#define IDC_APPLY                       1026
#define IDC_DRAWING_TEST                1028
#define IDC_TOUCH_ON                    1029
#define IDC_TOUCH_OFF                   1030
#define IDC_MAC_USAGE                   1031
#define IDC_PARAM_FIX                   1032
#define IDC_MAC_YOSEMITY                1033
#define IDC_MOUSE_OVER_DELAY            1034
#define IDC_AMBIENT_SKIP                1035
#define IDC_INVALIDATION_TIME           1049
#define IDC_MOUSE_REPORT_LABEL          1050
#define IDC_INVALIDATION_LABEL          1051
#define IDC_OBJECT_MIN_LABEL            1052
#define IDC_OBJECT_MAX_LABEL            1053
#define IDC_OBJECT_UNIT_LABEL           1054
#define IDC_OBJECT_MIN                  1055
#define IDC_OBJECT_MAX                  1056
#define IDC_INVALIDATION_HINT           1057
#define IDC_CLICK_CORRECTION            1058
#define IDC_CLICK_CORRECTION_LABEL      1059

// Display setting dialog (133)
#define IDC_DS_CALIBRATION              3
// Numbers repeat those of the main dialog: 4 is also IDC_EDIT, and 1034 is both
// IDC_MOUSE_OVER_DELAY and IDC_DS_DISPLAY_NO. An identifier has to be unique only within its own
// dialog, so use each set only with the dialog it belongs to.
#define IDC_DS_RESET                    4
#define IDC_DS_SAVE_DEFAULT             5
#define IDC_DS_DEVICE_NAME              1032
#define IDC_DS_FW_VERSION               1033
#define IDC_DS_DISPLAY_NO               1034
#define IDC_DS_RES_X                    1035
#define IDC_DS_RES_Y                    1036
#define IDC_DS_ORIGIN_X                 1037
#define IDC_DS_ORIGIN_Y                 1038
#define IDC_DS_ROTATION_0               1039
#define IDC_DS_ROTATION_90              1040
#define IDC_DS_ROTATION_180             1041
#define IDC_DS_ROTATION_270             1042
#define IDC_DS_MOUSE_OFF                1043
#define IDC_DS_MOUSE_DRAWING            1044
#define IDC_DS_MOUSE_TOUCH_ONLY         1045
#define IDC_DS_TUIO_OFF                 1046
#define IDC_DS_TUIO_ON                  1047
#define IDC_DS_TUIO_ADDRESS             1048
#define IDC_DS_TUIO_PORT                1049
#define IDC_DS_TUIO_ON_MOUSE_OFF        1050

// Board buttons, created at run time (132 has no controls)
#define IDC_BOARD_ERASE                 5
// These have no entry in the dialog template, so the code that creates the buttons must pass the
// numbers itself.
#define IDC_BOARD_EXIT                  6
#define IDC_BOARD_OK                    7
#define IDC_BOARD_RETRY                 8

#ifndef IDC_STATIC
// Shared by labels that code never addresses. The guard avoids a redefinition when the platform's
// resource headers already supply it.
#define IDC_STATIC                      (-1)
#endif
