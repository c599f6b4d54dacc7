#pragma once
// Resource ids of the property pages. The resource script and the code share them.

// Rate-control page.
#define IDD_DYNRATE_PAGE 101
#define IDS_DYNRATE_TITLE 10
// The same page serving the audio tempo filter.
#define IDS_AUDIOTEMPO_TITLE 11
#define IDC_ENABLE_CHECK 1066
#define IDC_RATE_TRACKBAR 1080
#define IDC_RATE_EDIT 1081
#define IDC_RATE_LABEL 1082
#define IDC_RATE_SCALE 1083
#define IDC_HOVER_TEXT 1053

// The hover texts are filed under the id of the control they explain.
#define IDS_HOVER_ENABLE IDC_ENABLE_CHECK
#define IDS_HOVER_TRACKBAR IDC_RATE_TRACKBAR
#define IDS_HOVER_EDIT IDC_RATE_EDIT

// About page.
#define IDD_ABOUT_PAGE 5240
#define IDS_ABOUT_TITLE 1
#define IDI_ABOUT_ICON 5241
#define IDC_ABOUT_LINK 5242
#define IDC_ABOUT_ICON 5243
#define IDC_ABOUT_NAME 5244
#define IDC_ABOUT_NOTICE 5245
