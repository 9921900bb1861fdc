#pragma once

#include <windows.h>

#include <string>

// A text of the program's string tables, in the language the system chose for the user, as
// the resource loader picks it; empty when the program has no such text.
std::wstring ResourceText(HINSTANCE instance, UINT id);
