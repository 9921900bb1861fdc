#pragma once

#include <windows.h>

#include <string>

// The text of a window or control, whole.
std::wstring WindowText(HWND window);
