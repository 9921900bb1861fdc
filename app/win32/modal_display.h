#pragma once

#include <windows.h>

// What the splash and About windows share in being shown modally: a nested message loop that
// keeps the rest of the program from taking input, and where a window goes when it opens.

// Shows `window` and dispatches the thread's messages until `ended` turns true (the window's
// own handlers set it while the loop runs) or the window is gone, then hides `window`.
// Meanwhile `owner` (none: nullptr) is disabled, so the program's other windows take no input;
// it is enabled again before `window` hides, so that it, not another program, becomes
// active. A quit message that arrives meanwhile ends the loop and is posted again for the
// loop outside.
void RunModal(HWND window, HWND owner, const bool& ended);

// The start, along one axis, of a window of `ownSize` centred on an area starting at
// `areaStart` of `areaSize`: halved with truncation toward zero, never below 0.
int CentredStart(int areaStart, int areaSize, int ownSize);

// Moves `window` to the centre of the rectangle `area`, by CentredStart on both axes.
void CentreOn(HWND window, const RECT& area);
