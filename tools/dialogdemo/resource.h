/*
 * Plain preprocessor numbers rather than C++ constants, because a resource compiler understands
 * macros only.
 */
#pragma once
// Ids of the demo dialog; shared by the resource script and the dialog class.

#define IDI_DEMO 128
#define IDS_ABOUT 101
#define IDD_DEMO 200

#define IDC_LIST 1001
#define IDC_EDIT 1002
#define IDC_ECHO 1003
#define IDC_RESULT 1004
#define IDC_MESSAGE 1005
#define IDC_RADIO_A 1006
#define IDC_RADIO_B 1007
#define IDC_CHECK 1008
#define IDC_IP 1009
#define IDC_SET_IP 1010
#define IDC_GET_IP 1011
#define IDC_SELECTED 1012
#define IDC_LOG 1013
#define IDC_LOG_BUTTON 1014
#define IDC_TRACK 1015
#define IDC_PROGRESS 1016
#define IDC_OPEN 1017
#define IDC_APP_NAME 1018
#define IDC_LOG1 1019
#define IDC_RUNTIME 1020
#define IDC_ASK 1021
#define IDC_SAVE 1022
#define IDC_TICKS 1023
#define IDC_THROW 1024
#define IDC_LOG_TEXT 1025

// The low four bits are clear, as a custom WM_SYSCOMMAND id needs: the system uses those bits
// itself.
#define IDM_ABOUT 16

#define IDD_BOARD 201
#define IDC_BOARD_BUTTON 1026
#define IDC_BOARD_STATUS 1101
#define IDC_BOARD_EXIT 6
