#pragma once

#include <optional>
#include <string>

// The file that the window opens with, from the program's whole command line as Windows keeps
// it (GetCommandLineW), the program's name first (app/common/window_command_line.h): its full
// path, since the current folder of a start from a console is not where the stored path is
// read again next time.
std::optional<std::wstring> FileArgument(const wchar_t* commandLine);
