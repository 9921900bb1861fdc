#pragma once

#include <string_view>

// What Windows takes for a file of that very name in a folder, as plain C++ so that every
// platform keeps a reply under a name that Windows would keep too (service/reply_name.h), and
// the Windows reply folder refuses the rest (win32/reply_folder.cpp): one rule for both.

// The characters that no Windows file name may hold, beside the control characters.
inline constexpr std::string_view kWindowsRefusedCharacters = "<>:\"/\\|?*";

// Whether Windows answers to `name` as a device in every folder, whatever its extension and
// blanks before it: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9, in any case.
bool IsWindowsDeviceName(std::string_view name);

// Whether Windows takes `name` for a file of that very name: not empty, no refused or control
// character (a colon would name a stream of a file), no trailing dot or blank (which Windows
// cuts), and no device name.
bool IsWindowsFileName(std::string_view name);
