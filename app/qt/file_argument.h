#pragma once

#include <QString>

// The file that the window opens with, from the arguments that the application object left
// (app/common/window_command_line.h): its full path, since the current folder of a start from
// a terminal is not where the stored path is read again next time. Empty when there is none.
QString FileArgument(int argc, const char* const* argv);
