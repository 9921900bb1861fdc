#pragma once

// The main window's resources: its dialog, menu and keys, and each control by the name it
// has in the code.
#define IDD_MAIN 100
#define IDR_MAINMENU 101
#define IDR_MAINKEYS 102

#define IDC_GROUPBOX1 110
#define IDC_LABEL1 111
#define IDC_GPXPATH 112
#define IDC_BROWSE 113
#define IDC_GROUPBOX2 114
#define IDC_LABEL2 115
#define IDC_WAYPOINTS 116
#define IDC_LABEL3 117
#define IDC_RATINGS 118
#define IDC_LABEL4 119
#define IDC_PCENT 120
#define IDC_STATUS 121
#define IDC_LABEL5 122
#define IDC_ADD 123
#define IDC_CANCEL 124
#define IDC_GROUPBOX3 125
#define IDC_OPTION_BEGINNING 126
#define IDC_OPTION_END 127

#define IDM_OPEN 140
#define IDM_EXIT 141
#define IDM_ADDRATINGS 142
#define IDM_HOMEPAGE 143
#define IDM_ABOUT 144

// The texts that the code puts in place, in each language's string table.
#define IDS_HINT_GPXPATH 160
#define IDS_HINT_BROWSE 161
#define IDS_HINT_ADD 162
#define IDS_HINT_CANCEL 163
#define IDS_OPEN_TITLE 164
// The file dialog's filter, its parts ended by '|' in place of the zeros a string table
// cannot hold.
#define IDS_OPEN_FILTER 165
