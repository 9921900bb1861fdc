#pragma once

// The About window's resources: its dialog and each control by the name it has in the code.
#define IDD_ABOUT 300
#define IDC_ABOUT_VERSION 301
#define IDC_ABOUT_LABEL1 302
#define IDC_ABOUT_CLOSE 303
