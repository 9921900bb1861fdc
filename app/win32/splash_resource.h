#pragma once

// The splash window's resources: its dialog and its one control.
#define IDD_SPLASH 200
#define IDC_SPLASH_VERSION 201
