// Resource identifiers of Lumivane. Shared by the .rc script and the
// portable dialog classes, so it holds nothing but numbers.
#pragma once

#define IDD_ABOUTBOX                    100
#define IDS_ABOUTBOX                    101
#define IDD_LUMIVANE_DIALOG             102
#define IDR_MAINFRAME                   128
#define IDI_LOGO                        132
#define IDI_DEVICE                      133

// Windows uses the low four bits of a system-menu command itself, so an id placed in that menu
// needs them zero and a value below 0xF000; 16 is 0x10 and meets both.
#define IDM_ABOUTBOX                    16

// About box (100)
#define IDC_ABOUT_NAME                  1100
#define IDC_ABOUT_RIGHTS                1101

// Main dialog (102)
#define IDC_CHART_Y                     1000
// The chart ids run Y then X, but the group ids below run X then Y, so no single offset leads from
// an X control to its Y partner.
#define IDC_CHART_X                     1001
#define IDC_LOG                         1002
#define IDC_GROUP_X                     1003
#define IDC_GROUP_Y                     1004
#define IDC_YRANGE                      1010
#define IDC_MODE_AMBIENT_IR             1011
#define IDC_MODE_AMBIENT                1012
#define IDC_MODE_PERCENT                1013
#define IDC_MODE_MAXIMAL_IR             1014
#define IDC_MODE_STOP                   1015
#define IDC_MODE_IR                     1016
#define IDC_RIGHTS                      1017
#define IDC_LED_CHECK                   1018
#define IDC_X_TOTAL                     1019
// Modules 1 to 8 follow their total without a gap, so module n is IDC_X_TOTAL + n: module 3 is
// 1019 + 3 = 1022.
#define IDC_X_MODULE1                   1020
#define IDC_X_MODULE2                   1021
#define IDC_X_MODULE3                   1022
#define IDC_X_MODULE4                   1023
#define IDC_X_MODULE5                   1024
#define IDC_X_MODULE6                   1025
#define IDC_X_MODULE7                   1026
#define IDC_X_MODULE8                   1027
#define IDC_Y_TOTAL                     1028
#define IDC_Y_MODULE1                   1029
#define IDC_Y_MODULE2                   1030
#define IDC_Y_MODULE3                   1031
#define IDC_Y_MODULE4                   1032
#define IDC_Y_MODULE5                   1033
#define IDC_Y_MODULE6                   1034
#define IDC_Y_MODULE7                   1035
#define IDC_Y_MODULE8                   1036
#define IDC_DEVICE_LIST                 1037
// The run does not continue here: IDC_X_MODULE1 + 8 is 1028, which is IDC_Y_TOTAL, and
// IDC_Y_MODULE1 + 8 is 1037, which is IDC_DEVICE_LIST. Modules 9 and 10 need their own names.
#define IDC_X_MODULE9                   1038
#define IDC_X_MODULE10                  1039
#define IDC_Y_MODULE9                   1041
#define IDC_Y_MODULE10                  1042
#define IDC_FILE_REPORT                 1043
#define IDC_YRANGE_LABEL                1044
#define IDC_X_AVERAGE                   1045
#define IDC_Y_AVERAGE                   1046
#define IDC_BAR                         1047
#define IDC_CAPTURE1                    1048
#define IDC_FILTER                      1049
// The mode ids are not one range: 1011 to 1016, then 1050 and 1052 to 1054, with IDC_CAPTURE2 at
// 1051 between them.
#define IDC_MODE_LEFT_TILT_PERCENT      1050
#define IDC_CAPTURE2                    1051
#define IDC_MODE_LEFT_TILT_MAXIMAL      1052
#define IDC_MODE_RIGHT_TILT_PERCENT     1053
#define IDC_MODE_RIGHT_TILT_MAXIMAL     1054
#define IDC_AUTO_FILE_SAVE              1055
#define IDC_DUMP_AXIS_LABEL             1057
#define IDC_AXIS_OT                     1058
#define IDC_AXIS_TL1                    1059
#define IDC_AXIS_TR1                    1060
#define IDC_AXIS_TL2                    1061
#define IDC_AXIS_TR2                    1062

#ifndef IDC_STATIC
// Shared by controls that are never looked up by id, so it need not be unique.
#define IDC_STATIC                      (-1)
#endif
