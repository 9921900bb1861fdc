#pragma once

// The About window's resources: its dialog and each control by the name it has in the code.
#define IDD_ABOUT 300
#define IDC_ABOUT_VERSION 301
#define IDC_ABOUT_LABEL1 302
#define IDC_ABOUT_CLOSE 303

// The texts that the code puts in place, in each language's string table; the splash shows
// the same version's words.
#define IDS_ABOUT_TITLE 320
#define IDS_ABOUT_CLOSE_HINT 321
#define IDS_VERSION 322
