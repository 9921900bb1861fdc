#pragma once

#include <string>

#include <windows.h>

// Saves a picture of `window` as it is on the screen, frame and caption included, to the file
// `bmpPath` as a 24-bit BMP of the window's size. The window must be shown. False, and no
// file left behind, when the picture cannot be taken or written.
bool SaveWindowSnapshot(HWND window, const std::wstring& bmpPath);
